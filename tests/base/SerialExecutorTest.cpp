#include "base/SerialExecutor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veln {
namespace {

} // namespace
} // namespace veln
