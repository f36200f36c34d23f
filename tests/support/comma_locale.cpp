/*
 * Builds a compiled hu_HU UTF-8 locale under the build tree's test-locales folder if it is not
 * there yet, and returns that folder. It returns an empty string when localedef fails or the
 * locale is still absent afterwards.
 */
#include "support/comma_locale.h"

#include <unistd.h>

#include <filesystem>

#include "support/commands.h"

namespace testsupport {

std::string CommaLocaleDir() {
  const std::string dir = std::string(RV_BINARY_DIR_PATH) + "/test-locales";
  const std::string locale = dir + "/" + kCommaLocale;
  if (!std::filesystem::exists(locale + "/LC_NUMERIC")) {
    // Built beside and moved into place: test programs may ask at once.
    const std::string building = locale + ".building." + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    if (Run("localedef -i hu_HU -f UTF-8 '" + building + "' >/dev/null 2>&1") != 0 ||
        !std::filesystem::exists(building + "/LC_NUMERIC")) {
      std::filesystem::remove_all(building);
      return "";
    }
    std::error_code ignored;
    // A failed rename, as when another process placed the locale first, is ignored; the existence
    // check below decides the result.
    std::filesystem::rename(building, locale, ignored);
    std::filesystem::remove_all(building, ignored);  // another program was first
  }
  return std::filesystem::exists(locale + "/LC_NUMERIC") ? dir : "";
}

}  // namespace testsupport
