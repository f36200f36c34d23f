// The message-box service. The program shows Qt message boxes; another
// service can be put in their place (tests answer boxes without a person).
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace gui {

enum class BoxIcon { None, Error, Information, Question, Warning };

// Button sets and answers use the values of the classic message-box API.
enum BoxButtons {
  MB_OK = 0,
  MB_OKCANCEL = 1,
  MB_ABORTRETRYIGNORE = 2,
  MB_YESNOCANCEL = 3,
  MB_YESNO = 4,
  MB_RETRYCANCEL = 5
};
enum BoxAnswer { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

struct MessageBoxRequest {
  std::string text;
  std::string title;
  BoxIcon icon = BoxIcon::None;
  int buttons = MB_OK;
  bool taskModal = true;
  // Custom buttons replace the standard set: captions and the answer each gives.
  std::vector<std::pair<std::string, int>> customButtons;
  int defaultAnswer = 0;  // answer of the default button (0: the first)
  // For a box that nobody can see (HeadlessMessageBoxes): the answer that
  // ends the program and the one that tries the failed operation again
  // (0: the box has none).
  int quitAnswer = 0;
  int retryAnswer = 0;
};

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  virtual int Show(const MessageBoxRequest& request) = 0;  // returns the answer
};

// The answers the buttons of a box give, in the order of the buttons.
std::vector<int> Answers(const MessageBoxRequest& request);
// The answer of the box's default button: the request's default answer, else
// its first button's.
int DefaultAnswer(const MessageBoxRequest& request);

// The service in force; the Qt one unless replaced.
MessageBoxService& MessageBoxes();
// Replaces the service (nullptr restores the Qt one); returns the previous one.
std::unique_ptr<MessageBoxService> SetMessageBoxService(std::unique_ptr<MessageBoxService> service);

// Shows Qt message boxes (application-modal, no owner).
class QtMessageBoxes : public MessageBoxService {
 public:
  int Show(const MessageBoxRequest& request) override;
};

}  // namespace gui
