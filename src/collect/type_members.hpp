// The type definitions that interfaces and type collections both hold:
// typedefs, structures and enumerations, each list naming its members once.
#pragma once

#include <string_view>

#include "collect/errors.hpp"
#include "collect/named_list.hpp"
#include "collect/records.hpp"
#include "collect/staging.hpp"
#include "parser/publisher.hpp"

namespace velmora::collect {

class TypeMembers {
public:
    explicit TypeMembers(Staging& staging)
        : typedef_list_(staging), structure_list_(staging), enumeration_list_(staging) {}
    // The named lists point at the staged ones.
    TypeMembers(const TypeMembers&) = delete;
    TypeMembers& operator=(const TypeMembers&) = delete;

    // Builds the record of `child` (a typedef, structure or enumeration) into
    // the list of its kind.
    Result<void> add(std::string_view source, const parser::Publisher& tree, parser::NodeIndex child,
                     BuildMemory& memory);

    // Moves the members into `record`'s lists, in the arena.
    template <class Record>
    void finish(Record& record, RecordArena& arena) {
        record.typedefs = typedef_list_.finish(arena);
        record.structures = structure_list_.finish(arena);
        record.enumerations = enumeration_list_.finish(arena);
    }

private:
    StagedList<TypeDef> typedef_list_;
    StagedList<Structure> structure_list_;
    StagedList<Enumeration> enumeration_list_;
    NamedList<StagedList<TypeDef>> typedefs_{typedef_list_};
    NamedList<StagedList<Structure>> structures_{structure_list_};
    NamedList<StagedList<Enumeration>> enumerations_{enumeration_list_};
};

}  // namespace velmora::collect
