/*
 * Translates between plain strings and desktop entry text in two layers that must be undone in
 * reverse order. Writing an Exec value quotes each argument first and escapes the whole string
 * second; reading unescapes in parseMainGroup() and only then splits with splitExec(). For
 * example, the argument `a $b` becomes `"a \$b"` when quoted and `"a \\$b"` in the file. The
 * functions share no state, and malformed input is read leniently instead of being reported.
 */
#include "platform/login/DesktopEntry.h"

namespace ambio::platform::DesktopEntry {

QString escapeValue(const QString& value) {
  QString out;
  for (QChar c : value) {
    switch (c.unicode()) {
      case '\\': out += QStringLiteral("\\\\"); break;
      case '\n': out += QStringLiteral("\\n"); break;
      case '\t': out += QStringLiteral("\\t"); break;
      case '\r': out += QStringLiteral("\\r"); break;
      default: out += c;
    }
  }
  return out;
}

QString unescapeValue(const QString& raw) {
  QString out;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    // A backslash at the very end has no partner and stays as it is.
    if (raw[i] != u'\\' || i + 1 == raw.size()) {
      out += raw[i];
      continue;
    }
    const QChar next = raw[++i];
    switch (next.unicode()) {
      case 's': out += u' '; break;
      case 'n': out += u'\n'; break;
      case 't': out += u'\t'; break;
      case 'r': out += u'\r'; break;
      case '\\': out += u'\\'; break;
      // An unknown escape keeps its backslash, so `\x` reads back as `\x`.
      default: out += u'\\'; out += next;
    }
  }
  return out;
}

QString quoteExecArgument(const QString& argument) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  // An empty argument needs quotes too: without them splitExec() would see nothing there.
  bool needsQuotes = argument.isEmpty();
  for (QChar c : argument) needsQuotes = needsQuotes || reserved.contains(c);
  QString body;
  for (QChar c : argument) {
    // Doubled with or without quotes, since splitExec() folds `%%` in both states.
    if (c == u'%') {
      body += QStringLiteral("%%");
    } else if (needsQuotes && (c == u'"' || c == u'`' || c == u'$' || c == u'\\')) {
      body += u'\\';
      body += c;
    } else {
      body += c;
    }
  }
  return needsQuotes ? QStringLiteral("\"%1\"").arg(body) : body;
}

QStringList splitExec(const QString& exec) {
  QStringList args;
  QString current;
  bool inQuotes = false, hasArg = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (inQuotes) {
      if (c == u'\\' && i + 1 < exec.size()) {
        current += exec[++i];
      } else if (c == u'"') {
        inQuotes = false;
      } else if (c == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%') {
        current += u'%';
        ++i;
      } else {
        current += c;
      }
    } else if (c == u' ' || c == u'\t') {
      if (hasArg) args << current;
      current.clear();
      hasArg = false;
    } else if (c == u'"') {
      inQuotes = true;
      // Set at the opening quote, so `""` still yields an empty argument.
      hasArg = true;
    } else if (c == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%') {
      current += u'%';
      hasArg = true;
      ++i;
    } else {
      current += c;
      hasArg = true;
    }
  }
  if (hasArg) args << current;
  return args;
}

namespace {

// Only spaces and tabs around a line, a key or a value are layout (and the carriage return of
// a line ended CR LF); any other character, even one Unicode counts as white space, is the
// value's own, as the writer wrote it.
QStringView withoutBlanks(QStringView text) {
  auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; };
  while (!text.isEmpty() && blank(text.front())) text = text.sliced(1);
  while (!text.isEmpty() && blank(text.back())) text.chop(1);
  return text;
}

}  // namespace

QMap<QString, QString> parseMainGroup(const QString& text) {
  QMap<QString, QString> keys;
  bool inMain = false;
  for (QStringView rawLine : QStringView(text).split(u'\n')) {
    const QStringView line = withoutBlanks(rawLine);
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[')) {
      // Any other group header ends the main group, so keys of later action groups don't overwrite
      // its own.
      inMain = line == QStringLiteral("[Desktop Entry]");
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    // Skips lines with no '=' and those with an empty key.
    if (!inMain || eq <= 0) continue;
    // Blanks go before unescaping, so a space written as `\s` at either end of the value survives.
    // A repeated key keeps its last value.
    keys.insert(withoutBlanks(line.left(eq)).toString(), unescapeValue(withoutBlanks(line.sliced(eq + 1)).toString()));
  }
  return keys;
}

}  // namespace ambio::platform::DesktopEntry
