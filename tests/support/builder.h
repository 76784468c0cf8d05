// The WPG builder (builder/wpg_builder.h) under the tests' own names.
#pragma once

#include "builder/wpg_builder.h"

namespace wpgtest {

using namespace wpgbuild;

}  // namespace wpgtest
