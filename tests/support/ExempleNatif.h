#pragma once
// The bundled native example (examples/evening-round.qrv), built with the
// test-only document writer: a short song on two staves, a voice with its
// lyrics and a guitar tablature under it. tests/native-example writes it;
// the plug-in tests preview the committed file.
#include <cstdint>
#include <vector>

namespace tamrel_test {

std::vector<uint8_t> ExempleNatif();

}  // namespace tamrel_test
