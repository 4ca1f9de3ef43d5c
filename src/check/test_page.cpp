/*
 * Builds a one-page PDF in memory and sends it through CUPS to the program's own queue, then polls
 * until the job's fate is known. printTestPage first finds the queue, gathers the facts and has
 * testPagePdf lay them out twice, once from each string table. After submission each round asks
 * for the job and then for the queue, since either can settle the outcome. The page carries both
 * languages whatever the user reads, while the result's detail and the job title come from the
 * context's strings.
 */
#include "check/test_page.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

#include "app/placeholder.h"
#include "app/text_keys.h"

namespace bx::check {

namespace t = app::text;

namespace {

// Decides between the two fonts: true sends the text through literal(), false through ucs2Hex().
// Control characters count as non-ASCII, so a tab or newline in a name takes the hexadecimal path,
// where it becomes a space. An empty text gives true.
bool isAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 0x80 || c < 0x20) return false;
    }
    return true;
}

// A PDF literal string: (, ) and \ escaped.
std::string literal(const std::string& text) {
    // An unescaped parenthesis or backslash could end the string early or change its meaning: "Lab
    // (2)" has to come out as "(Lab \(2\))".
    std::string out = "(";
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out + ")";
}

// UTF-16BE in hexadecimal for the UCS-2 encoding of the Chinese font; a character outside the
// Basic Multilingual Plane, or bytes that are not UTF-8, become "?".
std::string ucs2Hex(const std::string& text) {
    std::string out = "<";
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The fallback stays in place unless a branch below decodes something, and with length 1 a
        // stray byte costs one "?" before decoding resumes at the next byte.
        unsigned code = '?';
        std::size_t length = 1;
        if (c < 0x80) {
            code = c;
        } else if ((c >> 5) == 0x6 && i + 1 < text.size()) {
            code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            length = 2;
        } else if ((c >> 4) == 0xE && i + 2 < text.size()) {
            // The low 4 bits of the first byte and 6 bits of each of the next two make the code:
            // E4 B8 AD gives 4000 | 0E00 | 002D = 4E2D, written as "4E2D".
            code = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                   (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            length = 3;
        } else if ((c >> 3) == 0x1E) {
            // Skips the whole four-byte sequence so that it yields one "?" instead of four. If the
            // text ends inside it, i passes the end and the loop stops.
            length = 4;
        }
        // Control characters have no glyph to show, so each becomes a space and the text stays on
        // its line.
        if (code < 0x20) code = ' ';
        out += fmt::format("{:04X}", code);
        i += length;
    }
    return out + ">";
}

std::string filled(const platform::StringTable& strings, const char* key,
                   std::initializer_list<std::string> values) {
    return app::filledText(strings.localizedString(key, ""), values);
}

}  // namespace

// Works from the inside out: the texts, the content stream that draws them, the objects around
// that stream, and last the cross-reference table, which needs the byte position of every object.
std::string testPagePdf(const TestPageFacts& facts, const platform::StringTable& english,
                        const platform::StringTable& chinese) {
    struct Line {
        std::string text;
        int size;
    };
    std::vector<Line> lines;
    for (const platform::StringTable* strings : {&english, &chinese}) {
        lines.push_back({filled(*strings, t::TestPageTitle, {}), 26});
        lines.push_back({filled(*strings, t::TestPageExplanation, {}), 12});
        lines.push_back({filled(*strings, t::TestPagePrinter, {facts.printerName}), 12});
        lines.push_back({filled(*strings, t::TestPageComputer, {facts.computerName}), 12});
        lines.push_back({filled(*strings, t::TestPageTime, {facts.time}), 12});
        lines.push_back({filled(*strings, t::TestPageVersion, {facts.version}), 12});
        // Draws nothing but still moves y down by 12 * 1.6 = 19.2 pt, which separates the two
        // language blocks.
        lines.push_back({"", 12});
    }

    // A4, 72 pt margins; each line on its own, in the font its characters need.
    std::string content;
    // PDF coordinates start at the bottom left, so y falls as lines are added. It keeps its
    // fraction and is rounded only when printed: after the 26 pt title it is 770 - 41.6 = 728.4,
    // written as 728, and no rounding error builds up.
    double y = 770;
    for (const auto& line : lines) {
        if (!line.text.empty()) {
            // The font follows the text and not the table it came from: an English line holding a
            // Chinese printer name is set entirely in F2, and a Chinese-table line that is pure
            // ASCII in F1.
            const bool ascii = isAscii(line.text);
            content += fmt::format("BT /{} {} Tf 72 {:.0f} Td {} Tj ET\n", ascii ? "F1" : "F2",
                                   line.size, y, ascii ? literal(line.text) : ucs2Hex(line.text));
        }
        y -= line.size * 1.6;
    }
    // A frame round the page shows where the paper's edges would cut.
    content += "0.5 w 36 36 523 770 re S\n";

    // An object's number is its position here plus one, and the "n 0 R" references inside the
    // strings rely on that. Inserting or moving an entry means renumbering them. The stream's
    // /Length counts bytes, including the newline that ends the content.
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
        fmt::format("<< /Length {} >>\nstream\n{}endstream", content.size(), content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
        "/DescendantFonts [7 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> "
        "/FontDescriptor 8 0 R /DW 1000 >>",
        "<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 "
        "/FontBBox [-25 -254 1000 880] /ItalicAngle 0 /Ascent 880 /Descent -120 "
        "/CapHeight 880 /StemV 93 >>",
    };
    // The four bytes above 0x7F in the second line mark the file as binary for tools that would
    // otherwise treat it as text. This header takes 15 bytes, so object 1 starts at offset 15.
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < std::size(objects); ++i) {
        offsets.push_back(pdf.size());
        pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = pdf.size();
    // The count includes the reserved free entry 0, so 8 objects give "0 9", and /Size in the
    // trailer must agree.
    pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", offsets.size() + 1);
    // Readers seek into this table by entry number, so each entry must be exactly 20 bytes: ten
    // digits, a space, five digits, a space, "n", a space and the newline.
    for (auto offset : offsets) pdf += fmt::format("{:010} 00000 n \n", offset);
    pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n",
                       offsets.size() + 1, xref);
    return pdf;
}

TestPageResult printTestPage(const CheckContext& context, std::chrono::milliseconds timeout,
                             std::chrono::milliseconds interval, platform::StopToken stop) {
    // Set before the first CUPS call, so finding the queue and submitting the job use up part of
    // the timeout. The steady clock keeps a change of the system time from stretching or cutting
    // the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto text = [&](const char* key, std::initializer_list<std::string> values) {
        return filled(context.strings, key, values);
    };
    TestPageResult result;
    const platform::PrintSystem& cups = *context.printSystem;

    // A print system that does not answer is reported as NotAccepted with its own error, which
    // keeps it apart from NoQueue, where the list arrived without our queue in it.
    auto queues = cups.queues();
    if (!queues.value) {
        result.outcome = TestPageOutcome::NotAccepted;
        result.detail = text(t::CheckPrintSystemDown, {queues.error});
        return result;
    }
    const auto queue = findOurQueue(*queues.value, context.places.stateFolder);
    if (!queue) {
        result.outcome = TestPageOutcome::NoQueue;
        result.detail = text(t::CheckQueueGone, {});
        return result;
    }

    // The document, handed to the printing system from memory: run as root, a file in $TMPDIR
    // could be swapped by whoever owns that folder before CUPS read it.
    TestPageFacts facts;
    facts.printerName = queue->name;
    // Passing one byte less than the zeroed buffer holds keeps a terminator at the end even when a
    // long host name is cut off.
    char host[256] = {};
    facts.computerName = gethostname(host, sizeof host - 1) == 0 ? host : "";
    const std::time_t now = std::time(nullptr);
    char when[64] = {};
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S %z", std::localtime(&now));
    facts.time = when;
    facts.version = context.environment.bundle.shortVersionString().value_or("");
    const platform::StringTable english =
        platform::StringTable::load(context.environment.bundle, {"en"});
    const platform::StringTable chinese =
        platform::StringTable::load(context.environment.bundle, {"zh-Hans"});
    const std::string pdf = testPagePdf(facts, english, chinese);

    const platform::PrintAnswer<int> job =
        cups.printDocument(queue->name, pdf, text(t::TestPageJobTitle, {}));
    if (!job.value) {
        result.outcome = TestPageOutcome::NotAccepted;
        result.detail = text(t::TestPageNotAccepted, {queue->name, job.error});
        return result;
    }
    // From here on each result carries the job number; the earlier returns leave it at 0.
    result.jobId = *job.value;
    const std::string jobName = std::to_string(result.jobId);

    using State = platform::PrintJob::State;
    // Outlives a single round, so the queue check and the time-out can still give a reason when
    // the latest job query failed.
    std::string lastReason;
    while (true) {
        // A failed query is not an outcome: the round goes on to the queue check and the job is
        // asked for again after the interval.
        auto state = cups.job(queue->name, result.jobId);
        if (state.value) {
            const auto& reasons = state.value->stateReasons;
            const std::string reason =
                !state.value->printerStateMessage.empty()
                    ? state.value->printerStateMessage
                    : (reasons.empty() ? std::string("-") : fmt::format("{}", reasons.front()));
            lastReason = reason;
            // The backend could not keep it (its spool): CUPS holds the job and tries again
            // later. That is where the page stopped, whether or not a later try succeeds.
            const bool retrying = std::find(reasons.begin(), reasons.end(),
                                            "resources-are-not-ready") != reasons.end();
            // Must come before the switch, which would report such a job as plainly Held or, when
            // Pending, go on waiting until the time-out.
            if (retrying &&
                (state.value->state == State::Held || state.value->state == State::Pending)) {
                result.outcome = TestPageOutcome::Failed;
                result.detail = text(t::TestPageRetrying, {jobName, reason});
                return result;
            }
            switch (state.value->state) {
                case State::Completed: {
                    // The backend keeps the document as job-<id>.pdf. Only CUPS's user (and root)
                    // may look into its spool; anyone else takes the completed job as kept,
                    // since the backend ends well only once the document is in place.
                    const std::string kept =
                        context.places.spoolFolder + "/job-" + jobName + ".pdf";
                    // Looking up a file needs search permission on its folder. Without this test,
                    // a user shut out of the spool would see stat fail and be told NotKept for a
                    // document that is there.
                    const bool canLook = access(context.places.spoolFolder.c_str(), X_OK) == 0;
                    struct stat info {};
                    if (canLook && stat(kept.c_str(), &info) != 0) {
                        result.outcome = TestPageOutcome::NotKept;
                        result.detail =
                            text(t::TestPageNotKept, {jobName, context.places.spoolFolder});
                        return result;
                    }
                    result.outcome = TestPageOutcome::Arrived;
                    result.detail = text(t::TestPageArrived, {jobName, context.places.spoolFolder});
                    return result;
                }
                case State::Held:
                    result.outcome = TestPageOutcome::Held;
                    result.detail = text(t::TestPageHeld, {jobName, reason});
                    return result;
                case State::Aborted:
                case State::Canceled:
                case State::Stopped:
                    result.outcome = TestPageOutcome::Failed;
                    result.detail = text(t::TestPageFailed, {jobName, reason});
                    return result;
                // Not settled yet: leave the switch for the queue check and another round.
                case State::Pending:
                case State::Processing:
                    break;
            }
        }
        // A queue that stopped keeps the job pending for ever: that is a failure now.
        auto now = cups.queues();
        if (now.value) {
            auto current = findOurQueue(*now.value, context.places.stateFolder);
            if (current && current->state == platform::PrintQueue::State::Stopped) {
                // The queue's own message explains the stop best; the job's last known reason
                // stands in when there is none.
                const std::string reason =
                    !current->stateMessage.empty() ? current->stateMessage : lastReason;
                result.outcome = TestPageOutcome::Failed;
                result.detail = text(t::TestPageQueueStopped, {jobName, current->name, reason});
                return result;
            }
        }
        // Tested after the queries, so the job is looked at at least once even with a timeout of
        // zero.
        if (std::chrono::steady_clock::now() >= deadline || !stop.sleepFor(interval)) break;
    }
    result.outcome = TestPageOutcome::TimedOut;
    // The limit is shown in whole seconds with any fraction dropped: 90500 ms reads as 90.
    result.detail = text(
        t::TestPageTimedOut,
        {jobName, std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()),
         lastReason.empty() ? "-" : lastReason});
    return result;
}

}  // namespace bx::check
