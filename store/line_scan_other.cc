// The kernels of processors without a kernel of their own: the word-wise one.
#include "store/line_scan.h"

namespace kestrel {

std::vector<NamedLineKernel> lineKernels() {
  return {{"words", scanLinesByWords}};
}

}  // namespace kestrel
