// The tracks a run works on: folders among the names stand for the tracks
// in them.
#pragma once

#include <string>
#include <vector>

#include "StartUp.h"

namespace kesp::cli {

// Each folder among the names, in its place, replaced by the tracks in it:
// its files whose names end in ".trk" in any letter case, in the order of
// their names; with `recursive`, its subfolders' tracks too, each subfolder
// in its place among the names. A link to a folder inside is not followed,
// so that no folder is walked twice or for ever; a folder named is, link
// or not. A folder that cannot be listed stays as named and is reported in
// its turn.
Tracks WithFolders(Tracks tracks, bool recursive);

// Adds the names listed in `file` ("-": standard input), one a line, or
// each ended by a NUL with `nulEnded`; the last needs no end. An empty one
// names nothing and is skipped; one that holds a NUL names no file, and is
// reported in its turn. Throws BadArgument where the list cannot be read.
void AddNamesListedIn(const std::string& file, bool nulEnded, Tracks& tracks);

// The scanner reads nothing for an empty name; here that is a name of no
// file, as is a name the run found it can read nothing for. Throws
// kesp::FileError.
void CheckNamesAFile(const Tracks& tracks, const std::string& track);

}  // namespace kesp::cli
