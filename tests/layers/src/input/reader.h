// An upward edge: the stream core includes the version-1 reader.
#pragma once

#include "wpg/version1.h"
