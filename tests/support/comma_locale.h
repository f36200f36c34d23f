// A Hungarian locale (decimal comma) for tests of what the user's locale
// must not change. The machine need not have it installed: it is compiled
// once per test run from the C library's locale sources into a folder of the
// build, which LOCPATH then names.
#pragma once
#include <string>

namespace testsupport {

inline const char kCommaLocale[] = "hu_HU.UTF-8";

// The folder that holds kCommaLocale, for LOCPATH; "" when it cannot be
// made (localedef or the locale sources are missing).
std::string CommaLocaleDir();

}  // namespace testsupport
