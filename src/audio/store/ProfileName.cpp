/*
 * Narrows a half-open range from both ends, then copies what remains; an all-blank name stops at
 * begin == end and gives an empty string.
 */
#include "audio/store/ProfileName.h"

namespace ambio::ProfileName {

namespace {

bool isBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

}  // namespace

QString trimmed(const QString& name) {
  qsizetype begin = 0;
  qsizetype end = name.size();
  while (begin < end && isBlank(name[begin])) ++begin;
  while (end > begin && isBlank(name[end - 1])) --end;
  return name.mid(begin, end - begin);
}

}  // namespace ambio::ProfileName
