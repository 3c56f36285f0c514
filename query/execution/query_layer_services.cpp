/*
 * Forwards compilation of conditions and calculations to the SQL query singleton, which Install
 * registers on a session's services alongside this instance.
 */
#include "query/execution/query_layer_services.h"

#include "engine/catalog/services.h"
#include "query/binding/sql_query_services.h"

namespace vdb {

TVdbQueryLayerServices& TVdbQueryLayerServices::Instance() {
  // A function-local static: built once, on the first call, and safe to initialise from several
  // threads.
  static TVdbQueryLayerServices instance;
  return instance;
}

void TVdbQueryLayerServices::Install(TVdbServices& services) {
  TVdbSqlQueryServices::Install(services);
  services.SetQueryServices(&Instance());
}

std::unique_ptr<TVdbContextCondition> TVdbQueryLayerServices::CreateCondition(
    std::u16string_view source, TVdbExpressionSyntax syntax, TVdbAccessorSet& context) {
  // Uses the shared SQL singleton, not this object's state.
  return TVdbSqlQueryServices::Instance().CreateCondition(source, syntax, context);
}

std::unique_ptr<TVdbContextCalculation> TVdbQueryLayerServices::CreateCalculation(
    std::u16string_view source, TVdbExpressionSyntax syntax, TVdbAccessorSet& context) {
  return TVdbSqlQueryServices::Instance().CreateCalculation(source, syntax, context);
}

}  // namespace vdb
