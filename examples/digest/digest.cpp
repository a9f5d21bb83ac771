// digest - MD5 digests of text, of data fed in pieces, and of files
//
// An orv::MD5 takes its message in as many pieces as the application has: a string at once,
// a file block by block. The digest is the same however the message is cut, and a copy
// taken halfway goes on by itself, so a common beginning is hashed once. MD5 detects damage
// (a file changed by a bad disk or a cut-off download); it does not resist deliberate
// collisions, so it proves nothing against someone who forges files on purpose.
//
// Without arguments the program digests a few messages and checks them against the known
// digests, exiting with 1 on a mismatch; with file names it prints each file's digest as
// md5sum does ("<digest>  <name>").

#include <orv/MD5.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

bool expect(const std::string& what, const std::string& got, const std::string& expected)
{
    std::cout << "  " << got << "  " << what << '\n';
    if (got == expected)
        return true;
    std::cerr << "unexpected digest of " << what << ": expected " << expected << '\n';
    return false;
}

// The digest of a file, read in 64 KiB blocks; empty if it cannot be read.
std::string fileDigest(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return {};
    orv::MD5 md5;
    std::array<char, 65536> block;
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        md5.update(block.data(), static_cast<std::uint32_t>(in.gcount()));
    if (in.bad())
        return {};
    return md5.finalize().hexdigest();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1) {
        int status = 0;
        for (int i = 1; i < argc; ++i) {
            const std::string hex = fileDigest(argv[i]);
            if (hex.empty()) {
                std::cerr << "digest: cannot read " << argv[i] << '\n';
                status = 1;
            } else {
                std::cout << hex << "  " << argv[i] << '\n';
            }
        }
        return status;
    }

    bool ok = true;
    std::cout << "text digested at once:\n";
    ok = expect("\"\"", orv::MD5("").hexdigest(), "d41d8cd98f00b204e9800998ecf8427e") && ok;
    ok = expect("\"abc\"", orv::MD5("abc").hexdigest(), "900150983cd24fb0d6963f7d28e17f72") && ok;

    // The same message in uneven pieces: the pieces do not matter, only the bytes.
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    std::cout << "the same sentence at once and in pieces of 1, 7 and 35 bytes:\n";
    ok = expect("at once", orv::MD5(fox).hexdigest(), "9e107d9d372bb6826bd81d3542a419d6") && ok;
    orv::MD5 pieces;
    pieces.update(fox.data(), 1);
    pieces.update(fox.data() + 1, 7);
    pieces.update(fox.data() + 8, 35);
    ok = expect("in pieces", pieces.finalize().hexdigest(), orv::MD5(fox).hexdigest()) && ok;

    // A copy taken after the common beginning goes on independently of the original.
    std::cout << "two endings of one beginning, the beginning hashed once:\n";
    orv::MD5 beginning;
    beginning.update(std::string("The quick brown fox jumps over the lazy "));
    orv::MD5 cat = beginning;
    beginning.update(std::string("dog"));
    cat.update(std::string("cat"));
    ok = expect("... lazy dog", beginning.finalize().hexdigest(), orv::MD5(fox).hexdigest()) && ok;
    ok = expect("... lazy cat", cat.finalize().hexdigest(),
                orv::MD5("The quick brown fox jumps over the lazy cat").hexdigest()) &&
         ok;

    // The raw bytes, for a binary format; hexdigest() is the same bytes written in hex.
    const std::array<unsigned char, 16> raw = orv::MD5("abc").digest();
    std::string hex;
    for (const unsigned char byte : raw) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    std::cout << "the 16 raw bytes of the digest of \"abc\", in hex:\n";
    ok = expect("\"abc\" from digest()", hex, orv::MD5("abc").hexdigest()) && ok;

    std::cout << (ok ? "all digests as expected\n" : "some digests differ\n");
    return ok ? 0 : 1;
}
