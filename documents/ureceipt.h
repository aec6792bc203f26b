// The document formatter: every printable document and export, built from records and settings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/udb.h"

// Stateless document builder; every operation takes records and settings and returns text.
// Each HTML document is the stylesheet for the agency's brand colour followed by one filled page;
// there is no html, head or body element around it.
class TReceiptFormatter {
 public:
  // --- Frame and brand marks (document_frame.cpp, html_escape.cpp) ---
  // Replaces & < > and the double quote; the apostrophe passes (every attribute is double-quoted).
  static std::string HtmlEscape(std::string_view text);
  // The trimmed brand_color setting, or "#0d9488" when it is blank. Not escaped.
  static std::string BrandColor(const TRentalSettings& settings);
  // One style element with every document rule; the brand colour is escaped here.
  static std::string DocumentStyles(std::string_view brandColor);
  // The agency logo as an img element when one is stored, else the generated SVG crest.
  static std::string CrestHtml(const TRentalSettings& settings, int size);
  // The rotated rubber stamp with the agency name on its ring and the desk code along the bottom.
  static std::string StampSvg(const TRentalSettings& settings, std::string_view deskCode, std::string_view stampWord);
  // Decorative bar pattern drawn from the bytes of a document number (not a scannable symbology).
  static std::string BarcodeSvg(std::string_view documentNo);

  // --- Rent and deposit receipts (rent_receipts.cpp) ---
  static std::string RentReceiptHtml(const TRentPaymentRecord& payment, const TRentalSettings& settings);
  // 42-column text for 80 mm thermal printers, lines joined with CR LF.
  static std::string ThermalReceiptText(const TRentPaymentRecord& payment, const TRentalSettings& settings);
  // Thermal line helpers; widths count bytes, and a cut never splits a UTF-8 character.
  static std::string CenterLine(std::string_view text);
  static std::string LabelValueLine(std::string_view label, std::string_view value);
  static void AddWrapped(std::vector<std::string>& lines, std::string_view text, bool centred);

  // --- Work order, remittance voucher and refund statement (posting_documents.cpp) ---
  static std::string WorkOrderHtml(const TMaintenanceOrderRecord& order, const TRentalSettings& settings);
  static std::string RemittanceVoucherHtml(const TLandlordPayoutRecord& voucher, const TRentalSettings& settings);
  static std::string RefundStatementHtml(const TDepositRefundRecord& refund, const TRentalSettings& settings);
  // "MVR-<year of refund_date>-<id, at least four digits>", e.g. MVR-2026-0007.
  static std::string RefundStatementNumber(const TDepositRefundRecord& refund);

  // --- Management reports and the roll export (management_reports.cpp) ---
  // These read the ledger themselves. Kind "landlords", "maintenance" or "tenant" (trimmed, any case);
  // anything else is the occupancy, rent roll and arrears schedule. The unit id serves the tenant kind.
  static std::string ReportHtml(TRentalErpDB& db, std::string_view kind, int32_t unitId);
  // The report as a standalone page; creates the folder. File system errors are thrown.
  static bool SaveReportHtml(TRentalErpDB& db, std::string_view kind, const std::filesystem::path& path,
                             int32_t unitId);
  // The unit roll as CSV for agency spreadsheets; creates the folder. File system errors are thrown.
  static bool ExportRollCsv(TRentalErpDB& db, const std::filesystem::path& path);
  // One quoted text cell of the roll CSV: double quotes become apostrophes, and a text a spreadsheet
  // would run as a formula (starting with = + - @, tab or CR) gets a leading apostrophe.
  static std::string RollCsvTextCell(std::string_view text);
};
