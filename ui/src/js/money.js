// Money and number text, written exactly as the ledger writes it and never through the browser's locale.

// Nearest integer, ties to the even neighbour (the ledger's rounding of cents).
function roundHalfEven(value) {
  const floor = Math.floor(value);
  const diff = value - floor;
  if (diff > 0.5) return floor + 1;
  if (diff < 0.5) return floor;
  return floor % 2 === 0 ? floor : floor + 1;
}

// An amount rounded to whole cents, as the ledger stores it.
function roundKes(amount) {
  const n = Number(amount);
  if (!Number.isFinite(n)) return 0;
  return roundHalfEven(n * 100) / 100;
}

// Digits of a whole non-negative number with comma thousands grouping: 1234567 -> "1,234,567".
function groupDigits(whole) {
  const digits = BigInt(whole).toString();
  let out = "";
  for (let i = 0; i < digits.length; i++) {
    if (i > 0 && (digits.length - i) % 3 === 0) out += ",";
    out += digits[i];
  }
  return out;
}

// "KES 12,500.00"; a negative amount keeps its minus after the prefix ("KES -250.00"); anything that is
// not a finite number reads as "KES 0.00", and an amount that rounds to zero is never shown as -0.00.
function formatKes(amount) {
  const n = typeof amount === "number" ? amount : Number(amount);
  if (!Number.isFinite(n)) return "KES 0.00";
  const cents = roundHalfEven(Math.abs(n) * 100);
  const negative = n < 0 && cents > 0;
  const whole = Math.floor(cents / 100);
  const rest = cents - whole * 100;
  return "KES " + (negative ? "-" : "") + groupDigits(whole) + "." + String(rest).padStart(2, "0");
}

// A plain number with a fixed count of decimals and comma grouping: formatNumber(14.75, 2) -> "14.75".
function formatNumber(value, decimals) {
  const n = Number(value);
  if (!Number.isFinite(n)) return "0";
  const scale = Math.pow(10, decimals);
  const scaled = roundHalfEven(Math.abs(n) * scale);
  const whole = Math.floor(scaled / scale);
  const rest = scaled - whole * scale;
  const sign = n < 0 && scaled > 0 ? "-" : "";
  const tail = decimals > 0 ? "." + String(rest).padStart(decimals, "0") : "";
  return sign + groupDigits(whole) + tail;
}

// A percentage as typed: 7.5 -> "7.5%", 8 -> "8%", 8.125 -> "8.12%".
function formatPct(value) {
  const n = roundKes(value);
  let text = formatNumber(n, 2);
  if (text.indexOf(".") >= 0) text = text.replace(/0+$/, "").replace(/\.$/, "");
  return text + "%";
}

// "1 receipt", "3 receipts".
function countText(n, one, many) {
  const k = Number(n) || 0;
  return formatNumber(k, 0) + " " + (k === 1 ? one : many);
}

// Lets the browser tests load this file alone under node.
if (typeof module === "object" && module && module.exports) {
  module.exports = { roundHalfEven, roundKes, formatKes, formatNumber, formatPct, countText };
}
