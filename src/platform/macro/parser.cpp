// The parser: precedence climbing over the operator table, names, literals
// and calls of the function table.
#include "platform/macro/internal/parser.h"

#include <optional>
#include <vector>

#include "platform/macro/internal/lexer.h"
#include "platform/macro/internal/nodes.h"
#include "platform/runtime/error.h"

namespace macro::detail {
namespace {

// Measured by Node::height, checked by Checked after each operation and call is built.
constexpr int kMaxHeight = 1000;  // nodes from the root to the deepest leaf
// Counted by Nest around whole expressions, prefix operators, calls and each ** of a chain.
constexpr int kMaxNesting = 200;  // parentheses, arguments, prefix and right-to-left operators

class Parser {
 public:
  Parser(std::string_view text, const db::DbfHeader* keyHeader) : lex_(text), keyHeader_(keyHeader) {
    // The first token is read here, so tok_ always holds the token not yet consumed.
    Advance();
  }

  NodePtr Parse() {
    // A text with no tokens at all fails here rather than as an unexpected end.
    if (tok_.kind == Tok::End) Fail(EG_SYNTAX, "", "empty expression", tok_.column);
    NodePtr n = WholeExpression();
    if (tok_.kind != Tok::End) Unexpected();
    return n;
  }

 private:
  void Advance() { tok_ = lex_.Next(); }

  [[noreturn]] void Unexpected() {
    if (tok_.kind == Tok::End) Fail(EG_SYNTAX, "", "expression ends too early", tok_.column);
    // Literals are named by their kind instead of their text; a token with no text is called
    // "value".
    std::string shown = tok_.kind == Tok::String ? "text" : tok_.kind == Tok::Number ? "number" : tok_.text;
    if (shown.empty()) shown = "value";
    FailAt(tok_.column, EG_SYNTAX, shown, "unexpected " + shown);
  }

  void Expect(Tok kind, const char* what) {
    if (tok_.kind != kind) {
      if (tok_.kind == Tok::End)
        Fail(EG_SYNTAX, what, std::string("'") + what + "' expected at the end", tok_.column);
      FailAt(tok_.column, EG_SYNTAX, what, std::string("'") + what + "' expected");
    }
    Advance();
  }

  NodePtr Checked(NodePtr n) {
    // The column is that of the current token, i.e. just after the node that grew too high.
    if (n->height > kMaxHeight) Fail(EG_COMPLEXITY, "", "expression too complex", tok_.column);
    return n;
  }

  // Counts the parser's own recursion while alive.
  struct Nest {
    Nest(int& depth, size_t column) : d(depth) {
      // The counter is incremented before the check, and the destructor restores it when the
      // nested call returns.
      if (++d > kMaxNesting) Fail(EG_COMPLEXITY, "", "expression nested too deeply", column);
    }
    ~Nest() { --d; }
    int& d;
  };

  const Operator* CurrentOperator(Form form) const {
    return tok_.kind == Tok::Op ? FindOperator(tok_.text, form) : nullptr;
  }

  // A whole expression: the text, one in parentheses, an argument.
  NodePtr WholeExpression() {
    Nest nest(depth_, tok_.column);
    // Limit 0 admits every operator, since all left priorities are at least 1.
    return Operand(0);
  }

  // An operand whose operators all have a left priority above limit.
  NodePtr Operand(int limit) {
    NodePtr left;
    const Operator* prefix = CurrentOperator(Form::Prefix);
    // A prefix operator is taken only when it binds tighter than the limit: in "a = .NOT. b" the
    // .NOT. (3) does not exceed 4, so Primary rejects it, while "a = (.NOT. b)" compiles.
    if (prefix && prefix->left > limit) {
      Nest nest(depth_, tok_.column);
      Advance();
      left = Checked(MakeOperation(*prefix, Operand(prefix->right)));
    } else {
      left = Primary();
    }
    for (;;) {
      const Operator* infix = CurrentOperator(Form::Infix);
      // Equal priority ends the loop, so the caller builds the chain from left to right.
      if (!infix || infix->left <= limit) return left;
      // Right to left, each operator of a chain recurses: that counts as nesting.
      std::optional<Nest> nest;
      if (infix->right < infix->left) nest.emplace(depth_, tok_.column);
      Advance();
      NodePtr right = Operand(infix->right);
      left = Checked(MakeOperation(*infix, std::move(left), std::move(right)));
    }
  }

  NodePtr Primary() {
    Token t = tok_;
    switch (t.kind) {
      case Tok::Number:
      case Tok::String:
      case Tok::Date:
      case Tok::Logic:
        Advance();
        return MakeConst(t.value);
      case Tok::Nil:
        Advance();
        return MakeConst(Val{});
      case Tok::LParen: {
        Advance();
        NodePtr n = WholeExpression();
        Expect(Tok::RParen, ")");
        return n;
      }
      case Tok::Ident: {
        Advance();
        // A name followed by "(" is a function call; followed by "->" it is an alias and field.
        if (tok_.kind == Tok::LParen) return FunctionCall(t.text, t.column);
        if (tok_.kind == Tok::Arrow) {
          Advance();
          if (tok_.kind != Tok::Ident) FailAt(tok_.column, EG_SYNTAX, "->", "a field name must follow ->");
          Token field = tok_;
          Advance();
          return Aliased(t.text, field.text, field.column);
        }
        return PlainName(t.text, false, t.column);
      }
      default:
        Unexpected();
    }
  }

  NodePtr PlainName(const std::string& name, bool fieldOnly, size_t column) {
    // Outside a key the name is resolved at each evaluation; for a key it is fixed now to a field
    // index, and a memo field or unknown name fails at compile time.
    if (!keyHeader_) return MakeName(name, fieldOnly);
    int cached = -1;
    int i = FieldIndex(*keyHeader_, name, cached);
    if (i < 0 || keyHeader_->fields[size_t(i)].type == 'M')
      Fail(rt::EG_NOVAR, name, "a key can only use the table's own fields, not " + name, column);
    return MakeKeyField(size_t(i));
  }

  NodePtr Aliased(const std::string& alias, const std::string& field, size_t column) {
    // In a key, memory variables are rejected even when written with M-> or MEMVAR->.
    if (alias == "M" || alias == "MEMVAR") {
      if (keyHeader_) Fail(rt::EG_NOVAR, field, "a key cannot use memory variables", column);
      return MakeMemVar(field);
    }
    // FIELD-> and _FIELD-> restrict the name to fields; in a key any alias is read as the key
    // table's own field.
    if (alias == "FIELD" || alias == "_FIELD" || keyHeader_) return PlainName(field, true, column);
    return MakeAliasField(alias, field);
  }

  NodePtr FunctionCall(const std::string& name, size_t column) {
    Nest nest(depth_, tok_.column);
    size_t paren = tok_.column;
    Advance();  // (
    std::vector<NodePtr> args;
    if (tok_.kind != Tok::RParen) {
      for (;;) {
        // Checked before each argument is parsed; the function's own argument range is checked
        // later.
        if (args.size() > size_t(kMaxArgs)) Fail(EG_SYNTAX, name, name + ": too many arguments", column);
        args.push_back(WholeExpression());
        if (tok_.kind != Tok::Comma) break;
        Advance();
      }
    }
    Expect(Tok::RParen, ")");
    // The function is looked up only after its arguments parse, so a syntax error inside them is
    // reported first.
    const FunctionDef* def = FindFunction(name);
    // The description counts back from the parenthesis, so it names
    // another column than the field when blanks stand before it.
    if (!def)
      Fail(rt::EG_NOFUNC, name,
           "unknown function " + name + " (column " + std::to_string(paren - name.size()) + ")", column);
    // Inside a key only functions marked keySafe may be called.
    if (keyHeader_ && !def->keySafe) Fail(rt::EG_NOFUNC, name, "a key cannot use " + name, column);
    int n = int(args.size());
    // E.g. a function taking 1 to 3 arguments called with 4 reports "takes 1 to 3 arguments, not
    // 4".
    if (n < def->minArgs || n > def->maxArgs) {
      std::string want = def->minArgs == def->maxArgs
                             ? std::to_string(def->minArgs)
                             : std::to_string(def->minArgs) + " to " + std::to_string(def->maxArgs);
      Fail(rt::EG_ARG, name, name + " takes " + want + " arguments, not " + std::to_string(n), column);
    }
    return Checked(MakeCall(*def, std::move(args)));
  }

  Lexer lex_;
  Token tok_;                       // the current token
  const db::DbfHeader* keyHeader_;  // set when compiling an index key
  int depth_ = 0;                   // of Nest
};

}  // namespace

Compiled CompileFor(std::string_view text, const db::DbfHeader* keyHeader, Failure* failure) {
  try {
    Parser p(text, keyHeader);
    // The Expression keeps its own copy of the text beside the root node; keyHeader is nullptr for
    // ordinary expressions.
    return std::make_shared<const Expression>(std::string(text), p.Parse());
  } catch (Abort& a) {
    // A failure returns nullptr; the Failure is filled only when the caller gave one.
    if (failure) *failure = std::move(a.failure);
    return nullptr;
  }
}

}  // namespace macro::detail
