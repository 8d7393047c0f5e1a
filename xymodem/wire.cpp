// The program-wide transfer buffer.
#include "xymodem/wire.h"

namespace xymodem {

Buffer TransferBuffer{};

}  // namespace xymodem
