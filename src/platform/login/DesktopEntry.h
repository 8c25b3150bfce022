#pragma once
// Reading and writing freedesktop desktop entries, as far as an autostart entry needs: the
// [Desktop Entry] group's keys, string escapes, and the quoting rules of the Exec key.
#include <QMap>
#include <QString>
#include <QStringList>

namespace ambio::platform::DesktopEntry {

// String-value escapes (\s \n \t \r \\).
QString escapeValue(const QString& value);
QString unescapeValue(const QString& raw);

// One Exec argument: quoted when it holds a reserved character, with `"`, `` ` ``, `$` and `\`
// escaped inside the quotes, and every literal '%' doubled. The result still needs
// escapeValue() before it is written.
QString quoteExecArgument(const QString& argument);
// The arguments of an (already unescaped) Exec value; field codes are left as they are.
QStringList splitExec(const QString& exec);

// Keys of the [Desktop Entry] group, values unescaped; empty when the text has no such group.
QMap<QString, QString> parseMainGroup(const QString& text);

}  // namespace ambio::platform::DesktopEntry
