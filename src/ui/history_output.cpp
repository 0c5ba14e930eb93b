/*
 * Turns the History window's chosen rows into a CSV export or a printable text; both read the rows
 * through pointers and leave them unchanged.
 */
#include "ui/history_output.h"

#include <QFile>

#include "history/history_csv.h"
#include "history/history_query.h"
#include "ui/history_views.h"

namespace corvanta {

std::optional<QString> writeHistoryCsv(const QString& path, const std::filesystem::path& logFolder,
                                       const std::vector<const HistoryRow*>& rows, const UnitNames& names) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target = fs::weakly_canonical(fs::path(path.toStdString()), error);
    const fs::path folder = fs::weakly_canonical(logFolder, error);
    // This is the target's path as seen from the log folder. logs/a.csv gives "a.csv" and is
    // refused, while a sibling folder gives "../a.csv" and passes; a target equal to the folder
    // gives "." and is refused too.
    const fs::path inside = target.lexically_relative(folder);
    if (!inside.empty() && *inside.begin() != "..")
        return QStringLiteral("Nothing is written into the log folder: choose another folder for the export.");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
    // The whole file is built in memory first, and a short write or a failed flush reports the
    // error.
    std::string bytes(csvHeader());
    for (const HistoryRow* row : rows) bytes += csvRecord(*row, names);
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.flush())
        return QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
    return std::nullopt;
}

QString historyPrintText(const std::vector<const HistoryRow*>& rows) {
    QString text = QStringLiteral("Day         Time      Unit  Source     Line  Text\r\n");
    for (const HistoryRow* row : rows) {
        // Takes the eight characters from index 11 of the stamp, the same clock time the table's
        // Time column shows.
        const QString time = row->time.empty() ? QString() : QString::fromStdString(row->time.substr(11, 8));
        // Negative field widths pad on the right to left-align a column, and the line number is
        // right-aligned in a width of seven.
        text += QStringLiteral("%1  %2  %3  %4  %5  ")
                    .arg(QString::fromStdString(isoDayText(row->day)))
                    .arg(time, -8)
                    .arg(row->unit < 0 ? QStringLiteral("line") : QString::fromStdString(unitText(row->unit)), -4)
                    .arg(QString::fromLatin1(sourceText(row->source).data()), -6)
                    .arg(row->line, 7);
        text += bytesAsShown(row->text) + QStringLiteral("\r\n");
    }
    return text;
}

}  // namespace corvanta
