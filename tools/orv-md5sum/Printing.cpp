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
        appendDigestLine(line, std::string_view(hex.data(), hex.size()), job.name, form,
                         options.delimiter);
        console.put(line);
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
