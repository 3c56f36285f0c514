#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/components/vdb_dataset.h"
#include "platform/data/data_link.h"
#include "platform/data/params.h"

namespace kx::dataset {

class TVdbQuery;

// The link through which a query takes its parameter values from another dataset's fields
// and runs again when that dataset's current record changes.
class TVdbQueryDataLink final : public data::TDataLink {
 public:
  explicit TVdbQueryDataLink(TVdbQuery& query) : FQuery(query) {}

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void RecordChanged(data::TField* field) override;

 private:
  TVdbQuery& FQuery;
};

// The dataset component that runs one SQL statement of the database's dialect: SELECT
// statements answer with rows, read through the common dataset; other statements run with
// ExecSQL.
//
// The text is SQL (its lines) or SQLW (one string); with ParamCheck on, every change of
// it finds the parameters (":name") anew, keeping the values of those whose names stay.
// Opening prepares the statement when Prepare has not (RequestLive and RequestStable choose
// the cursor: a static one unless live is asked for, then stable or live), gives it the
// parameters, makes sure it answers with rows before running it, runs it and reads its
// answer. The statement stays prepared while the answer is open, so that the answer can be
// read until Close, which deletes the answer's cursor and then the statement. Prepare and
// UnPrepare need a closed query. The answer can be changed only with RequestLive and when
// the engine's cursor on it allows changes.
//
// Errors: "The SQL statement contains no text"; a text the engine cannot read raises
// EVelmoraSQLError with its place; a statement without rows raises ENoResultSet on Open,
// before it runs; engine errors carry the contexts "Preparing SQL statement", "Opening
// Velmora query", "Executing SQL statement" and "Cannot set parameter "%s" to "%s"";
// a value that a parameter's kind cannot be given raises "Unknown SQL parameter type.". A
// failed Open leaves the query closed and not prepared. Used by one thread.
class TVdbQuery : public TVdbDataSet {
 public:
  TVdbQuery();
  ~TVdbQuery() override;

  // ---- Text ----
  const std::vector<std::u16string>& SQL() const { return FSQL; }
  // Another text closes and unprepares the query first; the same text changes nothing.
  void SetSQL(std::vector<std::u16string> lines);
  // The text as one string, as the statement gets it (the lines joined with CR LF).
  const std::u16string& SQLW() const { return FSQLW; }
  // Sets the lines from the text's lines.
  void SetSQLW(std::u16string text);
  // The text with its parameters replaced by "?" (with ParamCheck), else the joined lines.
  const std::u16string& Text() const { return FText; }
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool value) { FParamCheck = value; }

  // ---- Parameters ----
  // A text parameter of Size 0 has no declared length: nothing given to it later is cut.
  data::TParams& Params() { return FParams; }
  const data::TParams& Params() const { return FParams; }
  // "Parameter '%s' not found" for an unknown name.
  data::TParam& ParamByName(std::u16string_view name) const { return FParams.ParamByName(name); }
  // The dataset whose fields give the parameters of their names their values; the query
  // runs again whenever that dataset's current record changes. "Circular datalinks are
  // not allowed" when source takes its values from this query.
  data::TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(data::TDataSource* source);
  data::TDataSource* GetDataSource() const override { return FDataLink.DataSource(); }

  // ---- The statement ----
  bool RequestLive() const { return FRequestLive; }
  bool RequestStable() const { return FRequestStable; }
  bool UniDirectional() const { return FUniDirectional; }
  bool Local() const { return FLocal; }
  // Refused while open; a prepared query is unprepared.
  void SetRequestLive(bool value);
  void SetRequestStable(bool value);
  void SetUniDirectional(bool value);
  void SetDatabaseName(std::u16string name) override;
  // Prepares the statement (again when it is prepared) in the database's session.
  void Prepare();
  // Deletes the statement.
  void UnPrepare();
  bool Prepared() const { return FPrepared; }
  // Runs the statement of a closed query without reading an answer; the statement stays
  // prepared only when it was before.
  void ExecSQL();
  // What the last run gave (the rows a data change touched, 0 for a query); -1 when it
  // failed.
  int RowsAffected() const { return FRowsAffected; }
  // The statement's handle; 0 when there is none.
  int32_t StmtHandle() const { return FStmtHandle; }

  // Closes the query and deletes its statement.
  void CloseForDatabase() override;

 protected:
  int32_t OpenCursorHandle() override;
  void AfterCursorOpened() override;
  void AfterCursorClosed() override;

 private:
  friend class TVdbQueryDataLink;

  // Re-derives Text, the parameters and SQLW from the lines.
  void QueryChanged();
  void CheckText() const;
  // Makes and prepares the statement; raises with it deleted again.
  void PrepareStatement();
  // Unprepares and deletes the statement.
  void ReleaseStatement();
  [[noreturn]] void RaiseSyntaxError() const;
  void DeclareParams();
  // Values from the data source's fields, then every value to the statement.
  void TakeSourceValues();
  void BindParams();
  void BindParam(const data::TParam& param);
  // True when the prepared statement answers with rows (its last command is a query).
  bool HasResultSet() const;
  int CursorKind() const;
  // Runs the query again when its parameter source moved.
  void RefreshParams();

  bool FLocal = true;
  bool FRequestLive = true;
  bool FRequestStable = false;
  bool FUniDirectional = false;
  data::TParams FParams;
  int32_t FStmtHandle = 0;
  std::vector<std::u16string> FSQL;
  std::u16string FSQLW;
  std::u16string FText;
  TVdbQueryDataLink FDataLink{*this};
  bool FParamCheck = true;
  bool FPrepared = false;
  bool FSQLWChanging = false;
  int FRowsAffected = 0;
};

}  // namespace kx::dataset
