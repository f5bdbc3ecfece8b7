// mksfx signing (sign.cpp): Authenticode signing of the finished self-extractor
// through osslsigncode (found on PATH), before it is renamed into place.
#pragma once
#include <string>

#include "types.h"

namespace mksfx {

// Signs the file in place, the key's password `pass` on the signer's standard
// input; fails, removing the signed copy, when that does not succeed or the
// signed file would not pass the stub's completeness check.
void SignFile(const std::string &path, const SignOptions &o, const std::string &pass, bool showOutput);

}  // namespace mksfx
