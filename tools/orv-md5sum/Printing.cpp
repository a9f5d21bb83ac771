// Printing.cpp - orv-md5sum without -c: a digest line for each file, in the order given

#include "Printing.h"

#include "ListFormat.h"

#include <string>

namespace orv::md5sum {

bool printDigests(Options& options, Console& console, JobRunner& runner)
{
    const DigestForm form = options.tag      ? DigestForm::Tagged
                            : options.binary ? DigestForm::Binary
                                             : DigestForm::Text;
    bool ok = true;
    std::string line;  // its storage serves every line in turn
    const Report report = [&](Job& job) {
        if (job.result.error != 0) {
            console.diagnoseFile(job.name, job.result.error);
            ok = false;
            return;
        }
        const std::array<char, 32> hex = hexDigits(job.result.digest);
        line.clear();
        const std::size_t nameAt = appendDigestLine(line, std::string_view(hex.data(), hex.size()),
                                                    job.name, form, options.delimiter);
        // A name written as it is (-z) is a piece of its own: a line feed in it sends the
        // output up to there, while the rest of the line waits (see Console::put). A line
        // ended by a line feed holds no other, and goes as one piece.
        const std::string_view whole = line;
        if (options.delimiter == '\n') {
            console.put(whole);
        } else {
            const std::size_t nameEnd = nameAt + job.name.size();
            console.put({whole.substr(0, nameAt), whole.substr(nameAt, job.name.size()),
                         whole.substr(nameEnd)});
        }
    };
    for (std::string& name : options.files) {
        Job& job = runner.next(report, name.size());
        job.malformed = false;
        job.ignoreMissing = false;
        job.name.swap(name);
        runner.submit(report);
    }
    runner.drain(report);
    return ok;
}

}  // namespace orv::md5sum
