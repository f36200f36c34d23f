#include "tables.h"

#include "platform/runtime/files.h"

namespace forms {

std::string DefaultFile(const std::string& workDir, const std::string& name) {
  return rt::WithTrailingSlash(workDir) + name;
}

namespace {
// The table's own tag controls the order when the index holds it: a form is
// sought by its upper-case name, articles are listed by number.
void UseTag(db::DBServer& server, const std::string& tag) {
  if (!server.Used()) return;
  for (const std::string& name : server.table()->TagNames())
    if (name == tag) {
      server.SetOrder(tag);
      server.GoTop();
      return;
    }
}
}  // namespace

Form::Form(std::optional<std::string> file, std::optional<bool> shared, std::optional<bool> readOnly,
           std::optional<std::string> driver, const std::vector<std::string>& moreDrivers)
    : DBServer(file.value_or(DefaultFile(rt::WorkDir(), "Form.DBF")), shared.value_or(true),
               readOnly.value_or(false), driver.value_or("DBFCDX"), moreDrivers) {
  UseTag(*this, "FORMNAME");
}

Article::Article(std::optional<std::string> file, std::optional<bool> shared, std::optional<bool> readOnly,
                 std::optional<std::string> driver, const std::vector<std::string>& moreDrivers)
    : DBServer(file.value_or(DefaultFile(rt::WorkDir(), "Article.DBF")), shared.value_or(true),
               readOnly.value_or(false), driver.value_or("DBFCDX"), moreDrivers) {
  UseTag(*this, "ARTNO");
}

}  // namespace forms
