// A project's small plain files loaded on several threads at once, ahead of
// the caller, who then takes them in walk order.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "collect/fidl_file.hpp"
#include "collect/read_file.hpp"

namespace velmora::collect {

// Files larger than this are left to the caller: the threads together then
// hold at most a few such texts and their trees beyond what the caller would.
inline constexpr std::size_t largest_file_read_ahead = std::size_t{1} << 20;

struct LoadedAhead {
    // Entry i holds the model of paths[i] when it was read, parsed and built
    // without a fault; it is empty where the caller must load the file
    // itself, as if nothing had been done: a file that is not a plain small
    // one, one whose load failed in any way (its error, refusal line and
    // notes are the caller's to make), and any file after such a failure,
    // which may not have been looked at.
    std::vector<std::optional<FidlFile>> models;
    // `stop` asked to end the work: the load is over.
    bool stopped = false;
};

// Loads the files that the walk listed as regular, or that a stat finds
// regular, on up to eight threads and the caller's own. Files are opened only
// once they are known to be plain files, which cannot make their opener
// wait, and only read once seen to be at most `largest_file_read_ahead`
// bytes. The caller loads files too, with `stop`'s wait hooks around its
// share (the Python layer lets other threads run there); `stop` is asked on
// the calling thread, between the hooks, about every 10 ms and at the end.
// The threads have no more stack than the caller has left, so no text that
// the caller's stack would cut is taken by them. Too few files or
// processors for the threads to pay give entries all empty, at once.
LoadedAhead load_ahead(const std::vector<std::string>& paths, const std::vector<unsigned char>& listed_types,
                       StopCheck stop);

}  // namespace velmora::collect
