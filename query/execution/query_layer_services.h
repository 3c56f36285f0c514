#pragma once

#include <memory>
#include <string_view>

#include "engine/cursor/query_services.h"
#include "query/execution/link_executor.h"

namespace vdb {

class TVdbServices;

// Everything the query layer offers a session: the compilers of conditions and
// calculations (TVdbSqlQueryServices) and the executor that walks a detail cursor's link
// (TVdbPlanLinkExecutor). Holds no state of its own: one instance serves every session.
class TVdbQueryLayerServices final : public TVdbQueryServices {
 public:
  // The process-wide instance.
  static TVdbQueryLayerServices& Instance();
  // Gives a session's services the query layer: conditions, calculations, links and the
  // expressions of table definitions.
  static void Install(TVdbServices& services);

  std::unique_ptr<TVdbContextCondition> CreateCondition(std::u16string_view source,
                                                        TVdbExpressionSyntax syntax,
                                                        TVdbAccessorSet& context) override;
  std::unique_ptr<TVdbContextCalculation> CreateCalculation(std::u16string_view source,
                                                            TVdbExpressionSyntax syntax,
                                                            TVdbAccessorSet& context) override;
  TVdbLinkExecutor* LinkExecutor() override { return &FLinks; }

 private:
  TVdbPlanLinkExecutor FLinks;
};

}  // namespace vdb
