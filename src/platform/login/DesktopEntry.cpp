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
      default: out += u'\\'; out += next;
    }
  }
  return out;
}

QString quoteExecArgument(const QString& argument) {
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
  bool needsQuotes = argument.isEmpty();
  for (QChar c : argument) needsQuotes = needsQuotes || reserved.contains(c);
  QString body;
  for (QChar c : argument) {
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

QMap<QString, QString> parseMainGroup(const QString& text) {
  QMap<QString, QString> keys;
  bool inMain = false;
  for (const QString& rawLine : text.split(u'\n')) {
    const QString line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[')) {
      inMain = line == QStringLiteral("[Desktop Entry]");
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (!inMain || eq <= 0) continue;
    keys.insert(line.left(eq).trimmed(), unescapeValue(line.mid(eq + 1).trimmed()));
  }
  return keys;
}

}  // namespace ambio::platform::DesktopEntry
