// The MetaDictionary object of a file: ClassDefinition and TypeDefinition objects for the
// whole baseline model of metaModel.h, so that a reader that trusts only the file can
// interpret every stored object.
#pragma once

#include "object.h"

namespace aafcom {

// A new MetaDictionary object (one reference held by the caller). Throws std::logic_error
// when the model tables refer to a class or type they do not define.
Object* buildMetaDictionary();

}  // namespace aafcom
