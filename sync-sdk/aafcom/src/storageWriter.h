// Serialises an object tree into a Microsoft compound file in the AAF stored format: one
// storage per object, a "properties" stream each, index streams for collections and the
// weak-reference table at the root.
#pragma once

#include <cstdio>
#include <string>

#include "object.h"

namespace aafcom {

// The storage or stream name of a property as readers compute it: the name, squeezed to
// fit size - len(hex) - 2 characters, then "-" and the PID in lowercase hexadecimal.
std::string mangleName(std::string_view name, std::uint16_t pid, std::size_t size);

// Checks that every object of the tree has the required properties of its class and that
// each value fits its 16-bit length. Fills derived values a reader needs (a multiple
// descriptor's rate and length from its first member).
HRESULT prepareTree(Object& root);

// Writes the root (MetaDictionary and Header) into file, which must be empty and open for
// writing, with the AAF signature in the compound-file header; flushes and syncs it.
HRESULT writeCompoundFile(std::FILE* file, Object& metaDictionary, Object& header);

}  // namespace aafcom
