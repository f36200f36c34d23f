// Key maintenance of a table: the keys a record has in each tag, written
// to the index when records change, and the building of a new tag.
#include <map>

#include "platform/db/internal/cdx_builder.h"
#include "platform/db/internal/dbf_writer.h"
#include "platform/runtime/strings.h"
#include "settings.h"
#include "table.h"

namespace db {

// Rebuilds tags_ so that position t matches cdx_.tags()[t]. A tag found by name in keep reuses its
// evaluator and condition, and the others are compiled from their stored expressions. A tag that
// CompileKey cannot read keeps an empty evaluator, which TagsMaintainable and KeyOf report.
// written_ is cleared because its keys are stored by tag position in the old list.
void Table::CompileTags(const std::map<std::string, TagState>& keep) {
  tags_.clear();
  written_ = {};
  for (const TagInfo& t : cdx_.tags()) {
    TagState st;
    if (auto it = keep.find(t.name); it != keep.end()) st = it->second;
    if (!st.evaluator) st.evaluator = CompileKey(t.expression, header_);
    if (!t.forExpression.empty() && !st.condition) st.condition = CompileKey(t.forExpression, header_);
    tags_.push_back(std::move(st));
  }
}

// Another user may have created or replaced a tag since the tag list was
// read. Writers call this under the write guard: the list is read anew and
// compiled again, so every write reaches every tag.
Status Table::RefreshTags(bool& changed) {
  // With no index there are no tags to refresh. If the list did not change, tags_ and order_ stay
  // as they are and the status of the refresh is returned.
  changed = false;
  if (!cdx_.IsOpen()) return Status::Ok();
  std::string order = OrderName();
  std::vector<TagInfo> before = cdx_.tags();
  if (Status s = cdx_.RefreshTags(changed); !s.ok() || !changed) return s;
  // Evaluators stay with the tags whose expressions stayed.
  std::map<std::string, TagState> keep;
  // tags_ still matches `before` here. A state is kept only when a tag with that name remains with
  // the same key and FOR expressions. A replaced tag is therefore compiled again, and an evaluator
  // given through SetKeyEvaluator for it is dropped.
  for (size_t t = 0; t < before.size(); ++t) {
    int now = cdx_.FindTag(before[t].name);
    if (now >= 0 && cdx_.tags()[size_t(now)].expression == before[t].expression &&
        cdx_.tags()[size_t(now)].forExpression == before[t].forExpression)
      keep[before[t].name] = tags_[t];
  }
  CompileTags(keep);
  // The controlling tag is looked up again by name, because its position in the new list can
  // differ.
  order_ = order.empty() ? -1 : cdx_.FindTag(order);
  // The cached entry and the kept leaf refer to positions in the old tag list, so neither may be
  // used again.
  entryValid_ = false;
  ForgetReadAhead();
  return Status::Ok();
}

// Each tag needs an evaluator, and also a condition when it has a FOR expression. With no tags the
// result is true.
bool Table::TagsMaintainable() const {
  for (size_t t = 0; t < tags_.size(); ++t)
    if (!tags_[t].evaluator || (!cdx_.tags()[t].forExpression.empty() && !tags_[t].condition)) return false;
  return true;
}

// Works out one tag's key for a record held in memory. Memo fields are read through MemoText, so
// keys may use them. Every error is prefixed with the index and tag name. The key is built even
// when the FOR condition is false; ApplyKeys then ignores it.
Status Table::KeyOf(size_t tag, const std::string& record, TagKey& out) {
  const TagInfo& t = cdx_.tags()[tag];
  const TagState& st = tags_[tag];
  if (!st.evaluator)
    return Status::Error(rt::EG_NOORDER, cdx_.name() + ": tag " + t.name + " has a key expression (\"" +
                                             t.expression + "\") that cannot be evaluated here");
  if (!t.forExpression.empty() && !st.condition)
    return Status::Error(rt::EG_NOORDER, cdx_.name() + ": tag " + t.name + " has a FOR expression (\"" +
                                             t.forExpression + "\") that cannot be evaluated here");
  auto named = [&](Status s) {
    s.description = cdx_.name() + ": tag " + t.name + ": " + s.description;
    return s;
  };
  RecordView view(header_, record, TableCodePage(),
                  [this](uint32_t b, std::string& text) { return MemoText(b, text); });
  rt::Value v;
  out.included = true;
  if (st.condition) {
    if (Status s = EvaluateKey(st.condition, view, v); !s.ok()) return named(s);
    // A FOR expression giving, say, a number fails with EG_DATATYPE and is never treated as true.
    if (!v.IsLogic())
      return named(Status::Error(rt::EG_DATATYPE,
                                 "FOR expression gives a " + rt::TypeName(uint32_t(v.type())) + " value"));
    out.included = v.AsLogic();
  }
  if (Status s = EvaluateKey(st.evaluator, view, v); !s.ok()) return named(s);
  if (Status s = MakeKey(v, t.format, TableCodePage(), out.key); !s.ok()) return named(s);
  return Status::Ok();
}

Status Table::KeysOf(const std::string& record, std::vector<TagKey>& keys) {
  // There is one entry per tag, in the order of tags_. The first error stops the loop and leaves
  // the later entries at their defaults.
  keys.assign(tags_.size(), {});
  for (size_t t = 0; t < tags_.size(); ++t)
    if (Status s = KeyOf(t, record, keys[t]); !s.ok()) return s;
  return Status::Ok();
}

// oldKeys is null for a record that has no entries yet, so nothing is removed. Otherwise the old
// key comes out before the new one goes in. For example, included "AB" then included "AC" removes
// AB and inserts AC, while excluded then included only inserts.
Status Table::ApplyKeys(const std::vector<TagKey>* oldKeys, const std::vector<TagKey>& newKeys,
                        uint32_t recno) {
  for (size_t t = 0; t < tags_.size(); ++t) {
    const TagKey* before = oldKeys ? &(*oldKeys)[t] : nullptr;
    const TagKey& after = newKeys[t];
    // A tag is skipped when inclusion did not change and the key is the same, or when the record
    // is left out both before and after.
    if (before && before->included == after.included && (!after.included || before->key == after.key))
      continue;
    CdxTree tree = Tree(t);
    if (before && before->included) {
      bool removed;
      if (Status s = tree.Remove(before->key, recno, removed); !s.ok()) return s;
    }
    if (!after.included) continue;
    // If another record already holds an equal key, this record gets no entry in the tag.
    if (cdx_.tags()[t].options & 0x01) {  // unique: the first record keeps the key
      CdxEntry e;
      bool found;
      if (Status s = tree.SeekKey(after.key, e, found); !s.ok()) return s;
      if (found && CompareKeys(cdx_.tags()[t].format.type, e.key, after.key) == 0) continue;
    }
    if (Status s = tree.Insert(after.key, recno); !s.ok()) return s;
  }
  return Status::Ok();
}

Status Table::CreateTag(const std::string& name, const std::string& expression, const KeyEvaluator& evaluator,
                        const TagOptions& options) {
  if (Status s = CheckWritable(); !s.ok()) return s;
  if (Status s = EnsureCurrent(); !s.ok()) return s;
  // Trimmed and upper-cased for the lookup after building and for error texts; spec still receives
  // name as given.
  std::string tagName = rt::Upper(rt::Trim(name));
  auto failed = [&](uint32_t code, const std::string& what) {
    return Status::Error(code, CdxPath() + ": tag " + tagName + ": " + what);
  };
  // A compiled expression takes precedence over the caller's evaluator, and likewise for the FOR
  // condition. A tag that is not usable on either route is refused before any file is touched.
  TagState chosen{CompileKey(expression, header_), {}};
  if (!chosen.evaluator) chosen.evaluator = evaluator;
  if (!chosen.evaluator)
    return failed(rt::EG_ARG, "key expression \"" + expression + "\" cannot be compiled");
  if (!options.forExpression.empty()) {
    chosen.condition = CompileKey(options.forExpression, header_);
    if (!chosen.condition) chosen.condition = options.forEvaluator;
    if (!chosen.condition)
      return failed(rt::EG_ARG, "FOR expression \"" + options.forExpression + "\" cannot be compiled");
  }
  std::string blank = BlankRecord(header_);
  TagSpec spec{name, expression, {}, options.unique, options.forExpression};
  rt::Value sample;
  // The key format comes from the value the expression gives for a blank record.
  Status sampled = EvaluateKey(chosen.evaluator, RecordView(header_, blank, TableCodePage()), sample);
  if (sampled.ok()) sampled = KeyFormatOf(sample, TableCodePage(), spec.format);
  if (!sampled.ok()) return failed(rt::EG_CREATE, sampled.description);
  // Under the header lock until the index flag is set: another user sees
  // either no index or a complete one.
  ScopedLock headerLock(dbf_, TableLocks::kHeaderLock, 1, true, shared_);
  if (!headerLock.status().ok()) return headerLock.status();
  // Takes up an index that another user created since this table was opened, so the new tag goes
  // into that file rather than a fresh one.
  if (Status s = FollowIndex(); !s.ok()) return s;
  if (!cdx_.IsOpen()) {
    if (Status s = CdxIndex::CreateEmpty(CdxPath()); !s.ok()) return s;
    if (Status s = OpenIndex(); !s.ok()) return s;
  }
  // No append can run while the header lock is held, so this count holds for the whole build.
  if (Status s = RefreshCount(); !s.ok()) return s;
  // The evaluators of the other tags stay as they are.
  std::map<std::string, TagState> keep;
  // Filled from the list before BuildTag changes it. A tag of the same name being replaced gets
  // the new state on the next line.
  for (size_t t = 0; t < tags_.size(); ++t) keep[cdx_.tags()[t].name] = tags_[t];
  keep[tagName] = chosen;
  {
    // The index is locked for the scan and the build, so no other user writes keys in between.
    CdxIndex::Guard g(cdx_, true);
    if (!g.status().ok()) return g.status();
    std::vector<CdxEntry> entries;
    if (Status s = TagEntries(chosen, spec.format, CdxPath() + ": tag " + tagName + ": ", entries); !s.ok())
      return s;
    SortEntries(entries, spec.format.type);
    if (Status s = BuildTag(cdx_, spec, entries, header_.recCount); !s.ok()) return s;
    if (Status s = g.Release(); !s.ok()) return s;
  }
  // Only after building does the list include the new tag, so tags_ can be made to match it.
  CompileTags(keep);
  // Still under the header lock: other users see the structural flag only once the tag is
  // complete.
  if (!(header_.flags & kFlagStructuralCdx))
    if (Status s = DbfWriter(dbf_).WriteFlags(header_, header_.flags | kFlagStructuralCdx); !s.ok()) return s;
  order_ = cdx_.FindTag(tagName);
  entryValid_ = false;
  ForgetReadAhead();
  return Status::Ok();
}

// The entries of a new tag: (key, record) of every record its condition
// keeps, in record order. An error of a key names the record after `what`.
Status Table::TagEntries(const TagState& tag, const KeyFormat& format, const std::string& what,
                         std::vector<CdxEntry>& entries) {
  // Cached blocks are dropped so that each record is read from the file. Deleted records get
  // entries too, since nothing checks the flag.
  entries.clear();
  entries.reserve(header_.recCount);
  block_.Drop();
  std::string record;
  for (uint32_t r = 1; r <= header_.recCount; ++r) {
    auto failed = [&](const Status& s) {
      // For example, the text becomes "<index>: tag NAME: record 7: <error>".
      return Status::Error(s.genCode, what + "record " + std::to_string(r) + ": " + s.description);
    };
    if (Status s = block_.Read(dbf_, header_, r, record); !s.ok()) return s;
    RecordView view(header_, record, TableCodePage(),
                    [this](uint32_t b, std::string& t) { return MemoText(b, t); });
    rt::Value v;
    if (tag.condition) {
      Status s = EvaluateKey(tag.condition, view, v);
      if (s.ok() && !v.IsLogic()) s = Status::Error(rt::EG_DATATYPE, "FOR expression gives no logical value");
      if (!s.ok()) return failed(s);
      if (!v.AsLogic()) continue;
    }
    CdxEntry e;
    e.rec = r;
    Status s = EvaluateKey(tag.evaluator, view, v);
    if (s.ok()) s = MakeKey(v, format, TableCodePage(), e.key);
    if (!s.ok()) return failed(s);
    entries.push_back(std::move(e));
  }
  return Status::Ok();
}

Status Table::SetKeyEvaluator(const std::string& tag, const KeyEvaluator& evaluator) {
  int t = cdx_.IsOpen() ? cdx_.FindTag(tag) : -1;
  if (t < 0) return Status::Error(rt::EG_NOORDER, FileName() + ": no tag " + tag);
  // Only the key evaluator changes; the FOR condition stays. written_ is cleared because its keys
  // came from the old evaluator.
  tags_[size_t(t)].evaluator = evaluator;
  written_ = {};
  return Status::Ok();
}

}  // namespace db
