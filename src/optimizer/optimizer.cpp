#include "optimizer/optimizer.h"

namespace optimizer {

Status compress(const std::filesystem::path&, const std::filesystem::path&,
                const OptimizerParams&) {
  return Error{"Image optimiser not built yet", kEncodeFailed};
}

Status convert(const std::filesystem::path&, const std::filesystem::path&,
               const OptimizerParams&, OptimizerFormat) {
  return Error{"Image optimiser not built yet", kEncodeFailed};
}

}  // namespace optimizer
