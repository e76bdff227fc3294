// Appending, rotating and reading back the JSON-lines log store.
#include "Platform/X11/JsonLinesLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#if defined(TESSARINE_HAVE_SYSTEMD)
#include <syslog.h>
#include <systemd/sd-journal.h>
#endif

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/RegularFile.h"
#include "Platform/UserFolders.h"

namespace tessarine {
namespace {

std::string readBootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

// Field 22 of /proc/self/stat; the fields before it follow the command name,
// which is in parentheses and may itself hold spaces or parentheses.
std::string readProcessStart() {
    std::ifstream in("/proc/self/stat");
    std::string stat;
    std::getline(in, stat);
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // Fields 3 (state) to 22 (starttime).
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 22) {
            return field;
        }
    }
    return {};
}

std::int32_t levelOf(OSLogType type) {
    switch (type) {
        case OSLogType::debug:
            return static_cast<std::int32_t>(OSLogEntryLevel::debug);
        case OSLogType::info:
            return static_cast<std::int32_t>(OSLogEntryLevel::info);
        case OSLogType::defaultLevel:
            return static_cast<std::int32_t>(OSLogEntryLevel::notice);
        case OSLogType::error:
            return static_cast<std::int32_t>(OSLogEntryLevel::error);
        case OSLogType::fault:
            return static_cast<std::int32_t>(OSLogEntryLevel::fault);
    }
    return static_cast<std::int32_t>(OSLogEntryLevel::undefined);
}

// Mirrors one line into the systemd journal when its socket exists (the
// journal is where Linux tools look for a program's log).
void mirrorToJournal([[maybe_unused]] std::string_view subsystem,
                     [[maybe_unused]] std::string_view category, [[maybe_unused]] OSLogType type,
                     [[maybe_unused]] std::string_view message) {
#if defined(TESSARINE_HAVE_SYSTEMD)
    static const bool journalPresent = ::access("/run/systemd/journal/socket", W_OK) == 0;
    if (!journalPresent) {
        return;
    }
    int priority = LOG_NOTICE;
    switch (type) {
        case OSLogType::debug:
            priority = LOG_DEBUG;
            break;
        case OSLogType::info:
            priority = LOG_INFO;
            break;
        case OSLogType::defaultLevel:
            priority = LOG_NOTICE;
            break;
        case OSLogType::error:
            priority = LOG_ERR;
            break;
        case OSLogType::fault:
            priority = LOG_CRIT;
            break;
    }
    // The texts travel as "%s" arguments, never as the format itself.
    const std::string messageText(message);
    const std::string subsystemText(subsystem);
    const std::string categoryText(category);
    sd_journal_send("MESSAGE=%s", messageText.c_str(), "PRIORITY=%i", priority,
                    "SYSLOG_IDENTIFIER=tessarine", "TESSARINE_SUBSYSTEM=%s", subsystemText.c_str(),
                    "TESSARINE_CATEGORY=%s", categoryText.c_str(), nullptr);
#endif
}

QString text(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Calls `onLine` with every complete line of the file's last `tailBytes`
// bytes (up to `size`, the length when it was opened), without the newline.
// Reading starts at a line boundary: the partial line at the cut is dropped.
// A line longer than `lineLimit` is skipped whole without being held in
// memory. Returns false when a read fails.
template <typename OnLine>
bool forEachTailLine(int fd, std::uint64_t size, std::uint64_t tailBytes, std::uint64_t lineLimit,
                     OnLine&& onLine) {
    const std::uint64_t start = size > tailBytes ? size - tailBytes : 0;
    // Starting mid-line, the first line is a fragment, skipped like an
    // overlong one. Starting right after a newline it is whole.
    bool skipping = false;
    if (start > 0) {
        char before = 0;
        if (::pread(fd, &before, 1, static_cast<off_t>(start - 1)) != 1) {
            return false;
        }
        skipping = before != '\n';
    }
    std::string line;
    std::vector<char> buffer(64 * 1024);
    std::uint64_t offset = start;
    while (offset < size) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
        const ssize_t got = ::pread(fd, buffer.data(), wanted, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            break;  // the file shrank since it was opened
        }
        offset += static_cast<std::uint64_t>(got);
        std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
        while (!chunk.empty()) {
            const auto newline = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, newline);
            if (!skipping) {
                if (line.size() + piece.size() >= lineLimit) {
                    skipping = true;
                    line.clear();
                    line.shrink_to_fit();
                } else {
                    line.append(piece);
                }
            }
            if (newline == std::string_view::npos) {
                break;
            }
            if (!skipping) {
                onLine(std::string_view(line));
            }
            line.clear();
            skipping = false;
            chunk.remove_prefix(newline + 1);
        }
    }
    // A last line without its newline is a write still under way: not read.
    return true;
}

}  // namespace

JsonLinesLog::JsonLinesLog(std::filesystem::path directory, std::uint64_t maxBytes)
    : directory_(std::move(directory)),
      maxBytes_(maxBytes),
      bootId_(readBootId()),
      processStart_(readProcessStart()) {}

std::filesystem::path JsonLinesLog::defaultDirectory() {
    const auto base = UserFolders::base("XDG_STATE_HOME", ".local/state");
    return base ? *base / "tessarine" : std::filesystem::path();
}

void JsonLinesLog::write(std::string_view subsystem, std::string_view category, OSLogType type,
                         std::string_view message) {
    // The message is data: QJsonDocument escapes it, so a title holding
    // quotes or newlines stays inside its one line.
    QJsonObject entry;
    entry["time"] = secondsSince1970(WallClock::now());
    entry["boot"] = QString::fromStdString(bootId_);
    entry["pid"] = static_cast<qint64>(::getpid());
    entry["start"] = QString::fromStdString(processStart_);
    entry["subsystem"] = text(subsystem);
    entry["category"] = text(category);
    entry["level"] = levelOf(type);
    const QString fullMessage = text(message);
    entry["message"] = fullMessage;
    QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact);
    // One line never takes more than a generation's share of the store: an
    // overlong message is cut (never inside a character) and marked as cut.
    const auto limit = static_cast<qsizetype>(lineLimit());
    for (qsizetype keep = fullMessage.size() / 2; line.size() + 1 > limit && keep > 0; keep /= 2) {
        if (fullMessage[keep - 1].isHighSurrogate()) {
            --keep;
        }
        entry["message"] = fullMessage.left(keep) + QStringLiteral("\u2026");
        line = QJsonDocument(entry).toJson(QJsonDocument::Compact);
    }
    line.append('\n');
    mirrorToJournal(subsystem, category, type, message);

    std::lock_guard lock(mutex_);
    if (const auto refusal = UserFolders::prepare(directory_)) {
        if (!refusalReported_.exchange(true)) {
            std::fprintf(stderr,
                         "tessarine: the log store cannot be written: %s; log lines go to "
                         "the journal only\n",
                         refusal->c_str());
        }
        return;
    }
    std::error_code error;
    const auto size = std::filesystem::file_size(currentFile(), error);
    if (!error && size + static_cast<std::uint64_t>(line.size()) > maxBytes_ / 2) {
        std::filesystem::rename(currentFile(), previousFile(), error);
    }
    // Only this program writes into its state folder: a link there was
    // planted, and would send the lines anywhere.
    RegularFile::Opened file =
        RegularFile::open(currentFile(), O_WRONLY | O_CREAT | O_APPEND, RegularFile::Links::refuse);
    if (file.problem == RegularFile::Problem::notRegular) {
        // Opening a FIFO for writing would wait for a reader for good, and a
        // device is no store: the journal (above) keeps the lines.
        if (!refusalReported_.exchange(true)) {
            std::fprintf(stderr,
                         "tessarine: the log store %s is not a regular file; log lines go to "
                         "the journal only\n",
                         currentFile().c_str());
        }
        return;
    }
    if (file.problem) {
        return;
    }
    // One write of the whole line: appends of whole lines never interleave.
    [[maybe_unused]] const ssize_t written =
        ::write(file.descriptor.get(), line.constData(), static_cast<std::size_t>(line.size()));
}

std::uint64_t JsonLinesLog::lineLimit() const {
    return std::min<std::uint64_t>(maxBytes_ / 2, 1u << 20);
}

OSLogReadResult JsonLinesLog::entriesSinceBoot(std::string_view subsystem) {
    OSLogReadResult result;
    const qint64 pid = ::getpid();
    const QString wanted = text(subsystem);
    const std::filesystem::path paths[] = {previousFile(), currentFile()};
    RegularFile::Opened files[2];
    {
        // Both files are opened under the lock, so a rotation cannot slip in
        // between them; the reading happens after it, and writers (the main
        // thread among them) never wait for a read.
        std::lock_guard lock(mutex_);
        for (std::size_t index = 0; index < 2; ++index) {
            files[index] = RegularFile::open(paths[index], O_RDONLY, RegularFile::Links::refuse);
        }
    }
    bool anyFile = false;
    for (std::size_t index = 0; index < 2; ++index) {
        RegularFile::Opened& file = files[index];
        if (file.problem == RegularFile::Problem::missing) {
            continue;
        }
        const auto unreadable = [&] {
            // There but unreadable: saying so beats showing an empty log.
            result.entries.clear();
            result.error =
                "The log store " + paths[index].string() +
                (file.problem == RegularFile::Problem::notRegular ? " is not a regular file."
                                                                  : " cannot be read.");
            return result;
        };
        if (file.problem) {
            return unreadable();
        }
        anyFile = true;
        const bool read =
            forEachTailLine(file.descriptor.get(), file.size, maxBytes_ / 2, lineLimit(),
                            [&](std::string_view line) {
                                const QJsonDocument document = QJsonDocument::fromJson(
                                    QByteArray(line.data(), static_cast<qsizetype>(line.size())));
                                if (!document.isObject()) {
                                    return;
                                }
                                const QJsonObject entry = document.object();
                                if (entry["pid"].toInteger() != pid ||
                                    entry["boot"].toString().toStdString() != bootId_ ||
                                    entry["start"].toString().toStdString() != processStart_ ||
                                    entry["subsystem"].toString() != wanted) {
                                    return;
                                }
                                result.entries.push_back(OSLogEntry{
                                    dateFromSecondsSince1970(entry["time"].toDouble()),
                                    entry["subsystem"].toString().toStdString(),
                                    entry["category"].toString().toStdString(),
                                    static_cast<std::int32_t>(entry["level"].toInteger()),
                                    entry["message"].toString().toStdString()});
                            });
        if (!read) {
            return unreadable();
        }
    }
    std::error_code error;
    if (!anyFile && std::filesystem::exists(directory_, error) &&
        ::access(directory_.c_str(), R_OK) != 0) {
        result.error = "The log store " + directory_.string() + " cannot be read.";
    }
    return result;
}

}  // namespace tessarine
