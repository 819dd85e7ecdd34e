// The record's out-of-line members, until their implementation is merged into this branch.
#include "common/define.h"

MediaFileInfo::~MediaFileInfo() = default;
