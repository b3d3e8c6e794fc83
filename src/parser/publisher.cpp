#include "parser/publisher.hpp"

namespace velmora::parser {

Publisher::Publisher(std::size_t capacity) {
    nodes_.reserve(capacity < 1 ? 1 : capacity);
    nodes_.push_back({0, 0, 0, Rules::Grammar});
}

}  // namespace velmora::parser
