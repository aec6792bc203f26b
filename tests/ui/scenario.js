// One agency month driven through the browser user interface, checking what a user sees on screen.
// Usage: node scenario.js <program address> <screenshot folder> <scratch folder>
// Steps whose endpoints the program does not offer yet are skipped with a line saying so.
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const { chromium } = require("playwright-core");
const money = require("../../ui/src/js/money.js");

const [base, screensDir, scratchArg] = process.argv.slice(2);
if (!base || !screensDir) {
  console.error("usage: node scenario.js <address> <screens folder> [scratch folder]");
  process.exit(2);
}
const scratch = scratchArg || fs.mkdtempSync(path.join(os.tmpdir(), "rmd-ui-"));
const YEAR = String(new Date().getFullYear());
const DESKTOP = { width: 1360, height: 850 };
const PHONE = { width: 360, height: 780 };
const NOT_AVAILABLE = "Requested action is not available.";

let passed = 0;
let failed = 0;
const skipped = [];
const done = new Set();
let page;

// ---- Assertions and waiting ----

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function check(condition, message) {
  if (!condition) throw new Error(message);
}

function checkEqual(actual, expected, what) {
  if (actual !== expected) throw new Error(what + ": expected " + JSON.stringify(expected) + ", got " + JSON.stringify(actual));
}

// Waits until the element's visible text contains `text` (what a user would read).
async function seeText(locator, text, what, timeout = 10000) {
  const deadline = Date.now() + timeout;
  let last = "";
  while (Date.now() < deadline) {
    try {
      last = await locator.first().innerText({ timeout: 1000 });
      if (last.includes(text)) return last;
    } catch (err) {
      last = "(" + err.message.split("\n")[0] + ")";
    }
    await sleep(100);
  }
  throw new Error((what || "text") + ": expected to see " + JSON.stringify(text) + ", saw " + JSON.stringify(last.slice(0, 600)));
}

async function frameText(screenId, what) {
  const body = page.frameLocator('.screen[data-screen="' + screenId + '"] .doc-frame:visible').locator("body");
  await body.waitFor({ timeout: 10000 });
  return (await body.innerText()) || "";
}

async function seeInFrame(screenId, text, what) {
  const deadline = Date.now() + 10000;
  let last = "";
  while (Date.now() < deadline) {
    try {
      last = await frameText(screenId, what);
      if (last.includes(text)) return last;
    } catch (err) {
      last = "(" + err.message.split("\n")[0] + ")";
    }
    await sleep(150);
  }
  throw new Error(what + ": expected the document to show " + JSON.stringify(text) + ", it showed " + JSON.stringify(last.slice(0, 600)));
}

// ---- Routes on offer ----

const availability = new Map();

// A route is on offer unless the program answers 404 "Requested action is not available.". A JSON array
// body is refused before any posting reads it, so probing changes nothing in the ledger.
async function offered(route) {
  if (availability.has(route)) return availability.get(route);
  const [method, target] = route.split(" ");
  const res = await fetch(new URL(target, base), method === "POST"
    ? { method, body: "[]", headers: { "Content-Type": "application/json" } } : { method });
  let body = null;
  try {
    body = await res.json();
  } catch (err) {
    body = null;
  }
  const yes = !(res.status === 404 && body && body.error === NOT_AVAILABLE);
  availability.set(route, yes);
  return yes;
}

async function step(name, routes, needs, body) {
  const missing = [];
  for (const r of routes) if (!(await offered(r))) missing.push(r);
  if (missing.length) {
    console.log("skipped: endpoint not available: " + name + " (" + missing.join(", ") + ")");
    skipped.push(name);
    return false;
  }
  const unmet = needs.filter((n) => !done.has(n));
  if (unmet.length) {
    console.log("skipped: " + name + " (needs: " + unmet.join(", ") + ")");
    skipped.push(name);
    return false;
  }
  try {
    await body();
    passed += 1;
    done.add(name);
    console.log("ok - " + name);
    return true;
  } catch (err) {
    failed += 1;
    console.log("FAIL - " + name + ": " + err.message);
    try {
      await page.screenshot({ path: path.join(screensDir, "failed-" + name.replace(/[^a-z0-9]+/gi, "-") + ".png"), fullPage: true });
    } catch (shotErr) {
      // the failure above is what matters
    }
    return false;
  }
}

// ---- Screen helpers ----

function screen(id) {
  return page.locator('.screen[data-screen="' + id + '"]');
}

async function open(id) {
  const link = page.locator('.nav-link[data-view="' + id + '"]');
  if (!(await link.isVisible())) await page.click("#menu-btn");
  await link.click();
  await screen(id).waitFor({ state: "visible" });
}

// Chooses a unit in a unit picker by its code.
async function pickUnit(select, code) {
  const value = await select.evaluate((el, c) => {
    const opt = [...el.options].find((o) => o.textContent.startsWith(c + " "));
    return opt ? opt.value : null;
  }, code);
  check(value, "unit " + code + " is not offered in the picker");
  await select.selectOption(value);
}

async function fillLabelled(scope, label, value) {
  await scope.getByLabel(label, { exact: true }).fill(String(value));
}

async function notice(scope, kind) {
  return scope.locator(".notice-" + kind + ":visible");
}

// ---- What the ledger should hold, kept in step with the steps that ran ----

const model = {
  serviceCharge: 500,
  commissionPct: 8,
  units: {
    "SUN-A1": { rent: 25000, arrears: 0, deposit: 0, payable: 0 },
    "SUN-A2": { rent: 18000, arrears: 0, deposit: 0, payable: 0 },
    "PLZ-01": { rent: 40000, arrears: 0, deposit: 0, payable: 0 },
  },
  receipts: 0,
};

function rentPayment(code, amount) {
  const u = model.units[code];
  const commission = money.roundKes(model.commissionPct / 100 * amount);
  u.arrears = money.roundKes(u.arrears - amount);
  u.payable = money.roundKes(u.payable + amount - commission);
  model.receipts += 1;
}

function receiptNo(n) {
  return "RNT-" + YEAR + "-" + String(n).padStart(4, "0");
}

const STATEMENT =
  "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES\r\n" +
  "SKA1B2C3D4,2026-11-06 09:14:00,254722333444,MARY AKINYI,sun a2,\"8,600.00\"\r\n" +
  "SKA1B2C3D5,2026-11-06 10:02:00,254733444555,JOHN KAMAU,APT-99,5000\r\n";

// A 1x1 PNG for the logo upload.
const LOGO_PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==", "base64");

// ---- The scenario ----

async function scenario() {
  await step("money text", [], [], async () => {
    const cases = [
      [12500, "KES 12,500.00"], [-250, "KES -250.00"], [0, "KES 0.00"], [-0.001, "KES 0.00"],
      [1234567.891, "KES 1,234,567.89"], [0.125, "KES 0.12"], [0.135, "KES 0.14"], [-0.125, "KES -0.12"],
      [999.999, "KES 1,000.00"], [NaN, "KES 0.00"], [Infinity, "KES 0.00"], [100, "KES 100.00"], [1000, "KES 1,000.00"],
    ];
    for (const [value, want] of cases) checkEqual(money.formatKes(value), want, "formatKes(" + value + ")");
    checkEqual(await page.evaluate(() => (12500.5).toLocaleString("de-DE")), "12.500,5", "browser runs a German locale");
  });

  await page.goto(base);
  await page.locator("#nav .nav-link").first().waitFor();

  await step("page and menu", [], [], async () => {
    checkEqual(await page.locator("#nav .nav-link").count(), 14, "menu entries");
    await seeText(page.locator("#page-title"), "Dashboard", "first screen");
    const font = await page.evaluate(async () => {
      const res = await fetch("/fonts/fontawesome.ttf");
      return res.status;
    });
    checkEqual(font, 200, "icon font served");
  });

  await step("missing icon font", [], [], async () => {
    // Without the font the icons are left out instead of showing as empty boxes.
    const other = await page.context().newPage();
    await other.route("**/fonts/fontawesome.ttf", (route) => route.fulfill({ status: 404, body: "Not found" }));
    await other.goto(base);
    await other.waitForFunction(() => document.documentElement.classList.contains("no-icons"), null, { timeout: 5000 });
    check(!(await other.locator(".nav-link .fa").first().isVisible()), "icons hidden without the font");
    await other.close();
    check(!(await page.evaluate(() => document.documentElement.classList.contains("no-icons"))), "icons shown with the font");
  });

  const stateOffered = await offered("GET /api/state");
  if (!stateOffered) {
    await step("ledger refusal shown", [], [], async () => {
      await seeText(page.locator("#state-banner"), "Could not load the ledger: " + NOT_AVAILABLE, "banner");
    });
  }

  await step("settings and preset", ["GET /api/state", "POST /api/settings", "POST /api/preset"], [], async () => {
    await open("settings");
    const s = screen("settings");
    await fillLabelled(s, "Agency or estate name", "Kilimani Lettings Ltd");
    await fillLabelled(s, "Phone and e-mail", "+254 711 000 111 | office@kilimani.example");
    await s.locator('input[type="file"]').setInputFiles({ name: "logo.png", mimeType: "image/png", buffer: LOGO_PNG });
    await seeText(s, "Logo ready. Save the settings to keep it.", "logo notice");
    await fillLabelled(s, "Management commission (%)", "150");
    await s.getByRole("button", { name: "Save settings" }).click();
    await seeText(s.locator(".notice-error"), "Default management commission percentage must be between 0% and 100%.", "settings refusal");
    await fillLabelled(s, "Management commission (%)", "8");
    await s.getByRole("button", { name: "Save settings" }).click();
    await seeText(s.locator(".notice-ok"), "Settings saved.", "settings saved");
    await seeText(page.locator("#brand-name"), "Kilimani Lettings Ltd", "sidebar brand");
    check(await page.locator("#brand-logo").isVisible(), "the logo shows in the sidebar");

    await s.locator('.preset[data-key="residential_apartments"] button').click();
    await seeText(s, "Applied the residential apartments preset.", "preset notice");
    await seeText(s.locator('.preset[data-key="residential_apartments"]'), "In use", "preset marked in use");
    checkEqual(await s.getByLabel("Word for a unit code", { exact: true }).inputValue(), "Apartment / House Code", "unit label after preset");
    checkEqual(await s.getByLabel("Agency or estate name", { exact: true }).inputValue(), "Kilimani Lettings Ltd", "agency name kept by preset");
    model.serviceCharge = 600;
    model.commissionPct = 7.5;
  });

  const unitLabel = done.has("settings and preset") ? "Apartment / House Code" : "Unit / House Code";
  const propertyLabel = done.has("settings and preset") ? "Apartment Court / Block" : "Property / Building Name";

  await step("unit register", ["GET /api/state", "POST /api/unit"], [], async () => {
    await open("units");
    const s = screen("units");
    const dialog = s.locator("dialog");
    const add = async (u) => {
      await s.getByRole("button", { name: "Add unit" }).click();
      await dialog.waitFor({ state: "visible" });
      checkEqual(await dialog.getByLabel(/Service|Fee|Charge/).first().inputValue(),
        money.formatNumber(model.serviceCharge, 2), "service charge default");
      checkEqual(await dialog.getByLabel("Management commission (%)").inputValue(), String(model.commissionPct), "commission default");
      await dialog.getByLabel(unitLabel, { exact: true }).fill(u.code);
      await dialog.getByLabel(propertyLabel, { exact: true }).fill(u.property);
      await dialog.getByLabel("Landlord name").fill(u.landlord);
      await dialog.getByLabel("Landlord phone").fill(u.landlordPhone);
      await dialog.getByLabel("Tenant name").fill(u.tenant);
      await dialog.getByLabel("Tenant phone").fill(u.tenantPhone);
      await dialog.getByLabel("Monthly rent (KES)").fill(u.rent);
      await dialog.getByRole("button", { name: "Save unit" }).click();
      await dialog.waitFor({ state: "hidden" });
    };
    // A refusal first: no rent.
    await s.getByRole("button", { name: "Add unit" }).click();
    await dialog.getByLabel(unitLabel, { exact: true }).fill("sun a1");
    await dialog.getByLabel(propertyLabel, { exact: true }).fill("Sunrise Court");
    await dialog.getByLabel("Landlord name").fill("Grace Wanjiru");
    await dialog.getByRole("button", { name: "Save unit" }).click();
    await seeText(dialog.locator(".notice-error"), "Monthly rent amount must be greater than KES 0.00.", "unit refusal");
    await dialog.getByRole("button", { name: "Cancel" }).click();

    await add({ code: "sun a1", property: "Sunrise Court", landlord: "Grace Wanjiru", landlordPhone: "0722 000 111",
      tenant: "Peter Otieno", tenantPhone: "0711 222 333", rent: "25,000" });
    await add({ code: "SUN-A2", property: "Sunrise Court", landlord: "Grace Wanjiru", landlordPhone: "0722 000 111",
      tenant: "Mary Akinyi", tenantPhone: "0700 100 200", rent: "18000" });
    await add({ code: "plz 01", property: "Kenyatta Plaza", landlord: "James Mwangi", landlordPhone: "0733 555 666",
      tenant: "", tenantPhone: "", rent: "40000.00" });
    const table = s.locator(".units-table");
    await seeText(table, "SUN-A1", "first unit in the table");
    await seeText(table, "PLZ-01", "third unit, code normalised");
    await seeText(s, "3 units", "unit count");
    await seeText(table, "+254711222333", "tenant phone normalised");
    await seeText(table, "KES 25,000.00", "rent shown as money");

    // Edit: a new tenant phone for SUN-A2; the code field is read-only.
    await s.getByRole("button", { name: "Edit SUN-A2" }).click();
    check(await dialog.getByLabel(unitLabel, { exact: true }).evaluate((el) => el.readOnly), "code is read-only when editing");
    await dialog.getByLabel("Tenant phone").fill("0722 333 444");
    await dialog.getByRole("button", { name: "Save unit" }).click();
    await dialog.waitFor({ state: "hidden" });
    await seeText(table, "+254722333444", "edited phone");
    await seeText(s, "3 units", "still three units after the edit");

    // Adding under a code already in use would edit that unit: the dialog says so before saving.
    await s.getByRole("button", { name: "Add unit" }).click();
    await dialog.getByLabel(unitLabel, { exact: true }).fill("suna 1");
    await seeText(dialog.locator(".field-warning"), "SUN-A1 already exists: saving will update that unit.", "existing code warning");
    await dialog.getByRole("button", { name: "Cancel" }).click();

    await s.getByLabel("Search units").fill("plaza");
    await seeText(s, "1 of 3 units", "search count");
    await s.getByLabel("Search units").fill("");
    await s.getByLabel("Sort units").selectOption("rent");
    const firstCode = await table.locator("tbody tr").first().locator(".unit-code").innerText();
    checkEqual(firstCode, "PLZ-01", "highest rent first");
    await seeText(table.locator("tbody tr").first(), "Vacant", "PLZ-01 is vacant");
  });

  await step("monthly billing", ["GET /api/state", "POST /api/run-billing"], ["unit register"], async () => {
    await open("billing");
    const s = screen("billing");
    await s.getByLabel("Billing month").fill("2026-11");
    await s.getByRole("button", { name: "Run billing" }).click();
    const a1 = 25000 + model.serviceCharge;
    const a2 = 18000 + model.serviceCharge;
    await seeText(s.locator(".result-box"), "Billed 2 units for 2026-11, total " + money.formatKes(a1 + a2) + ".", "billing result");
    await seeText(s.locator("table"), "INV-" + YEAR + "-0001", "first invoice listed");
    model.units["SUN-A1"].arrears = a1;
    model.units["SUN-A2"].arrears = a2;
    // The refusal a user meets most: the same month again.
    await s.getByRole("button", { name: "Run billing" }).click();
    await seeText(s.locator(".notice-error"),
      "DUPLICATE BILLING SHIELD: All 2 occupied unit(s) have already been billed for 2026-11 — double-billing blocked.", "duplicate billing refusal");
    check(await s.getByRole("button", { name: "Run billing" }).isEnabled(), "button enabled again after the refusal");
  });

  await step("cash payment with receipt", ["GET /api/state", "POST /api/payment"], ["unit register"], async () => {
    await open("payments");
    const s = screen("payments");
    await pickUnit(s.locator("select.unit-select"), "SUN-A1");
    const due = model.units["SUN-A1"].arrears;
    if (due > 0) {
      await seeText(s.locator(".unit-summary"), "Owes " + money.formatKes(due), "balance owed shown");
      await s.getByRole("button", { name: /Fill the balance owed/ }).click();
    } else {
      await s.getByLabel("Amount received (KES)").fill("25600");
    }
    const amount = due > 0 ? due : 25600;
    await s.getByLabel("Payment mode").fill("Cash");
    await seeText(s, "Not needed for cash", "cash hint");
    // A double click posts once: the button is disabled while the first request is in flight.
    await s.getByRole("button", { name: "Post payment" }).dblclick();
    const no = receiptNo(model.receipts + 1);
    await seeText(s.locator(".doc-viewer"), "Receipt " + no, "receipt title");
    await seeInFrame("payments", money.formatKes(amount), "A4 receipt");
    const thermal = await seeText(s.locator("pre.thermal"), no, "thermal copy");
    rentPayment("SUN-A1", amount);
    const state = await (await fetch(new URL("/api/state", base))).json();
    checkEqual(state.recentPayments.length, model.receipts, "payments recorded after a double click");

    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(base).origin });
    await s.getByRole("button", { name: "Copy thermal text" }).click();
    await seeText(s.locator(".copy-status"), "Copied", "copy confirmation");
    checkEqual(await page.evaluate(() => navigator.clipboard.readText()), thermal, "clipboard holds the thermal text");

    await s.locator(".doc-viewer").getByRole("button", { name: "Print", exact: true }).click();
    await page.waitForFunction((n) => {
      const f = document.querySelector("iframe.print-frame");
      return f && f.srcdoc.includes(n);
    }, no, { timeout: 5000 });

    await open("units");
    await seeText(screen("units").locator(".units-table tbody tr").filter({ hasText: "SUN-A1" }),
      model.units["SUN-A1"].arrears > 0.009 ? "Owes" : "Settled", "SUN-A1 balance after the payment");
  });

  await step("M-Pesa payment and receipt look-up", ["GET /api/state", "POST /api/payment", "GET /api/payment-view"], ["unit register"], async () => {
    await open("payments");
    const s = screen("payments");
    await pickUnit(s.locator("select.unit-select"), "SUN-A2");
    await s.getByLabel("Amount received (KES)").fill("10000");
    await s.getByLabel("Payment mode").fill("M-Pesa Paybill");
    await s.getByRole("button", { name: "Post payment" }).click();
    await seeText(s.locator(".notice-error"), "M-Pesa or Bank transaction reference code is required.", "missing reference refusal");
    await s.getByLabel("Transaction reference").fill("  sgh7k2l9qa ");
    await s.getByRole("button", { name: "Post payment" }).click();
    const no = receiptNo(model.receipts + 1);
    await seeText(s.locator(".doc-viewer"), "Receipt " + no, "M-Pesa receipt title");
    await seeText(s.locator("pre.thermal"), "SGH7K2L9QA", "reference on the thermal copy");
    rentPayment("SUN-A2", 10000);
    check(!(await s.locator(".notice-error").isVisible()), "the refusal notice is gone after the success");
    await seeText(s.locator(".card").last(), "SGH7K2L9QA", "payment in the latest payments");

    await open("receipts");
    const r = screen("receipts");
    await r.getByLabel("Receipt number").fill("RNT-" + YEAR + "-9999");
    await r.getByRole("button", { name: "Find" }).click();
    await seeText(r.locator(".notice-error"), "Rent receipt not found.", "unknown receipt");
    await r.getByLabel("Receipt number").fill(no.toLowerCase());
    await r.getByRole("button", { name: "Find" }).click();
    await seeText(r.locator(".doc-viewer"), "Receipt " + no, "receipt found by number");
    await seeInFrame("receipts", "KES 10,000.00", "looked-up receipt");
  });

  await step("statement upload", ["GET /api/state", "POST /api/import-mpesa"], ["unit register"], async () => {
    await open("statement");
    const s = screen("statement");
    await s.locator('input[type="file"]').setInputFiles({ name: "statement.csv", mimeType: "text/csv", buffer: Buffer.from(STATEMENT) });
    await seeText(s.locator(".file-info"), "statement.csv", "chosen file");
    await seeText(s.locator(".statement-preview"), "SKA1B2C3D5", "preview of the lines");
    await s.getByRole("button", { name: "Import statement" }).click();
    await seeText(s.locator(".result-box"),
      "Imported statement.csv: 1 matched and posted, 1 parked for assignment, 0 skipped (already in the ledger).", "import result");
    rentPayment("SUN-A2", 8600);
    await seeText(page.locator('.nav-link[data-view="unmatched"] .nav-badge'), "1", "menu badge for the parked entry");
  });

  await step("statement template", ["POST /api/template"], [], async () => {
    await open("statement");
    const s = screen("statement");
    await s.getByRole("button", { name: "Save a blank template" }).click();
    const templateCard = s.locator(".card").last();
    await seeText(templateCard.locator(".notice-ok"), "Template saved to ", "template notice");
    await seeText(templateCard.locator(".notice-ok"), "rental_paybill_template.csv", "template file named");
  });

  await step("parked entry assigned", ["GET /api/state", "POST /api/assign-unmatched"], ["statement upload"], async () => {
    await screen("statement").getByRole("link", { name: /Assign the parked entries/ }).click();
    const s = screen("unmatched");
    await s.waitFor({ state: "visible" });
    const entry = s.locator('.entry[data-ref="SKA1B2C3D5"]');
    await seeText(entry, "KES 5,000.00", "parked amount");
    await seeText(entry, "APT-99", "account typed");
    await entry.getByRole("button", { name: "Assign" }).click();
    await seeText(entry.locator(".notice-error"), "Selected rental unit was not found.", "assignment without a unit");
    await pickUnit(entry.locator("select"), "SUN-A1");
    await entry.getByLabel("Security deposit").check();
    await entry.getByRole("button", { name: "Assign" }).click();
    const no = receiptNo(model.receipts + 1);
    await seeText(s.locator(".doc-viewer"), "SKA1B2C3D5 -> SUN-A1 (KES 5,000.00 Deposit Escrow, " + no + ")", "assignment summary");
    await seeText(s.locator(".doc-viewer"), "Receipt " + no, "deposit receipt");
    model.receipts += 1;
    model.units["SUN-A1"].deposit += 5000;
    await seeText(s, "No unmatched Paybill entries", "nothing left to assign");
    check(!(await page.locator('.nav-link[data-view="unmatched"] .nav-badge').isVisible()), "menu badge gone");

    // The same statement dropped on the page again: everything is already in the ledger.
    await open("statement");
    const st = screen("statement");
    await page.evaluate((text) => {
      const dt = new DataTransfer();
      dt.items.add(new File([text], "statement-again.csv", { type: "text/csv" }));
      const zone = document.querySelector(".drop-zone");
      for (const type of ["dragenter", "dragover", "drop"]) {
        zone.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt }));
      }
    }, STATEMENT);
    await seeText(st.locator(".file-info"), "statement-again.csv", "dropped file taken");
    await st.getByRole("button", { name: "Import statement" }).click();
    await seeText(st.locator(".result-box"), "0 matched and posted, 0 parked for assignment, 2 skipped (already in the ledger)", "second import");
  });

  await step("work order", ["GET /api/state", "POST /api/maintenance", "GET /api/maintenance-view"], ["cash payment with receipt"], async () => {
    await open("workorders");
    const s = screen("workorders");
    await pickUnit(s.locator("select.unit-select"), "SUN-A1");
    await seeText(s.locator(".unit-summary"), money.formatKes(model.units["SUN-A1"].payable), "landlord payable shown");
    await s.getByLabel("Repair or task").fill("Leaking kitchen sink");
    await s.getByLabel("Artisan", { exact: true }).fill("Juma Plumbing");
    await s.getByLabel("Artisan phone").fill("0745 111 222");
    await s.getByLabel("Cost (KES)").fill("3500");
    await s.getByRole("button", { name: "Record work order" }).click();
    const no = "MNT-" + YEAR + "-0001";
    await seeText(s.locator(".doc-viewer"), "Work order " + no, "work order title");
    await seeInFrame("workorders", "Leaking kitchen sink", "work order document");
    await seeText(s.locator(".card").last(), "Juma Plumbing", "order listed");
    model.units["SUN-A1"].payable = money.roundKes(model.units["SUN-A1"].payable - 3500);
    await s.getByRole("button", { name: "Open work order " + no }).click();
    await seeInFrame("workorders", "KES 3,500.00", "work order reopened");
  });

  await step("landlord remittance", ["GET /api/state", "POST /api/landlord-payout"], ["cash payment with receipt"], async () => {
    await open("remittances");
    const s = screen("remittances");
    await seeText(s, money.formatKes(model.units["SUN-A1"].payable), "owed to the landlord");
    await pickUnit(s.locator("select.unit-select"), "SUN-A1");
    await s.getByLabel("Amount (KES)").fill("15000");
    await s.getByLabel("Reference", { exact: true }).fill("EFT-778812");
    await s.getByRole("button", { name: "Record remittance" }).click();
    const no = "LND-" + YEAR + "-0001";
    await seeText(s.locator(".doc-viewer"), "Remittance voucher " + no, "voucher title");
    await seeInFrame("remittances", "KES 15,000.00", "voucher document");
    model.units["SUN-A1"].payable = money.roundKes(model.units["SUN-A1"].payable - 15000);
    await seeText(s.locator(".card").last(), money.formatKes(model.units["SUN-A1"].payable), "left owed after the voucher");
    model.payout = true;
  });

  await step("utility reading", ["GET /api/state", "POST /api/utility-reading"], ["unit register"], async () => {
    await open("utilities");
    const s = screen("utilities");
    await pickUnit(s.locator("select.unit-select"), "SUN-A2");
    await s.getByLabel("Previous reading").fill("120.50");
    await s.getByLabel("Current reading").fill("135.25");
    await s.getByLabel("Rate per unit (KES)").fill("150");
    await seeText(s.locator(".estimate"), "Estimate: 14.75 units × KES 150.00 = KES 2,212.50", "estimate");
    await s.getByRole("button", { name: "Record reading" }).click();
    const after = money.roundKes(model.units["SUN-A2"].arrears + 2212.5);
    await seeText(s.locator(".result-box"), "Reading 1 recorded for SUN-A2: 14.75 units, bill KES 2,212.50. Tenant balance now " +
      money.formatKes(after) + ".", "reading result");
    model.units["SUN-A2"].arrears = after;
    await seeText(s.locator("table"), "MTR-1", "reading listed");
  });

  await step("move-out refund", ["GET /api/state", "POST /api/deposit-refund", "GET /api/deposit-refund-view"], ["unit register"], async () => {
    await open("refunds");
    const s = screen("refunds");
    await pickUnit(s.locator("select.unit-select"), "SUN-A1");
    const u = model.units["SUN-A1"];
    await seeText(s.locator(".unit-summary"), money.formatKes(u.deposit), "deposit held shown");
    await s.getByLabel("Damage deduction (KES)").fill("1500");
    const net = Math.max(0, money.roundKes(u.deposit - Math.max(0, u.arrears) - 1500));
    await seeText(s.locator(".estimate"), "= " + money.formatKes(net) + " to refund", "refund estimate");
    await s.getByRole("button", { name: "Settle deposit" }).click();
    await seeText(s.locator(".doc-viewer"), "Deposit refund statement 1", "refund statement title");
    await seeInFrame("refunds", money.formatKes(net), "refund statement");
    // Whatever the deposit does not cover stays owed; a credit is cleared.
    const claims = money.roundKes(Math.max(0, u.arrears) + 1500);
    u.arrears = claims > u.deposit + 0.009 ? money.roundKes(claims - u.deposit) : 0;
    u.deposit = 0;
    await open("units");
    await seeText(screen("units").locator(".units-table tbody tr").filter({ hasText: "SUN-A1" }), "Vacant", "SUN-A1 vacated");
  });

  await step("rent escalation", ["GET /api/state", "POST /api/escalate-rent"], ["unit register"], async () => {
    await open("escalation");
    const s = screen("escalation");
    await pickUnit(s.locator("select.unit-select"), "SUN-A2");
    await s.getByRole("button", { name: "Raise rent" }).click();
    await seeText(s.locator(".notice-error"), "Rent escalation percentage must be between 0.1% and 100%.", "escalation refusal");
    await s.getByLabel("Increase (%)").fill("5");
    await seeText(s.locator(".estimate"), "KES 18,000.00 → KES 18,900.00", "escalation estimate");
    await s.getByRole("button", { name: "Raise rent" }).click();
    await seeText(s.locator(".result-box"), "SUN-A2: rent raised from KES 18,000.00 to KES 18,900.00 a month.", "escalation result");
  });

  await step("report preview and export", ["GET /api/report-preview", "POST /api/export-reports"], ["unit register"], async () => {
    await open("reports");
    const s = screen("reports");
    await seeInFrame("reports", "SUN-A2", "arrears schedule");
    await s.getByLabel("Report").selectOption("tenant");
    await pickUnit(s.locator("select.unit-select"), "SUN-A2");
    await seeInFrame("reports", "INDIVIDUAL TENANT LEASE, DEPOSIT & STATEMENT OF ACCOUNT", "tenant statement");
    check(await s.getByRole("button", { name: "Print" }).isEnabled(), "print is offered once previewed");
    await s.getByRole("button", { name: "Export all to files" }).click();
    await seeText(s.locator(".notice-ok"), "The four reports and the rent roll CSV were saved in ", "export result");
    await seeText(s.locator(".notice-ok"), "exports", "export folder named");
  });

  await step("dashboard figures", ["GET /api/state"], ["unit register"], async () => {
    await open("dashboard");
    const s = screen("dashboard");
    await seeText(s.locator('[data-kpi="units"]'), "3", "unit count");
    const arrears = Object.values(model.units).reduce((sum, u) => money.roundKes(sum + u.arrears), 0);
    await seeText(s.locator('[data-kpi="arrears"]'), money.formatKes(arrears), "tenant arrears");
    let health = 25 + 15;
    if (done.has("monthly billing")) health += 20;
    if (model.receipts > 0) health += 25;
    if (model.payout) health += 15;
    await seeText(s.locator(".health-value"), health + "%", "health percentage");
    const label = done.has("monthly billing") ? "Portfolio Active" : "Ready to Bill Rent";
    await seeText(s.locator(".health-status"), label, "status label");
    await seeText(s.locator(".milestones"), "Deposit Escrow Isolation", "milestones listed");
    checkEqual(await s.locator(".milestone").count(), 5, "milestone count");
  });

  await step("phone layout", [], [], async () => {
    await page.setViewportSize(PHONE);
    await page.evaluate(() => { location.hash = "#/dashboard"; });
    check(await page.locator("#menu-btn").isVisible(), "menu button on a phone");
    await page.locator('.nav-link[data-view="units"]').waitFor({ state: "hidden", timeout: 3000 });
    await page.click("#menu-btn");
    await page.locator('.nav-link[data-view="units"]').click();
    await screen("units").waitFor({ state: "visible" });
    await page.locator('.nav-link[data-view="units"]').waitFor({ state: "hidden", timeout: 3000 });
    for (const id of ["units", "payments", "dashboard", "settings"]) {
      await page.evaluate((v) => { location.hash = "#/" + v; }, id);
      await screen(id).waitFor({ state: "visible" });
      const width = await page.evaluate(() => document.documentElement.scrollWidth);
      check(width <= PHONE.width, id + " is wider than the phone: " + width + " px");
    }
    await page.setViewportSize(DESKTOP);
  });
}

// Every screen at desktop and phone width, with whatever the scenario left on it.
async function screenshots() {
  const ids = await page.$$eval("#nav .nav-link", (links) => links.map((l) => l.dataset.view));
  for (const [size, viewport] of [["desktop", DESKTOP], ["phone", PHONE]]) {
    await page.setViewportSize(viewport);
    for (const id of ids) {
      await page.evaluate((v) => { location.hash = "#/" + v; }, id);
      await screen(id).waitFor({ state: "visible" });
      await sleep(250);
      await page.screenshot({ path: path.join(screensDir, id + "-" + size + ".png"), fullPage: true });
    }
    await page.evaluate(() => { location.hash = "#/units"; });
    await screen("units").getByRole("button", { name: "Add unit" }).click();
    await sleep(250);
    await page.screenshot({ path: path.join(screensDir, "unit-dialog-" + size + ".png") });
    await page.keyboard.press("Escape");
  }
  await page.setViewportSize(PHONE);
  await page.evaluate(() => { location.hash = "#/dashboard"; });
  await page.click("#menu-btn");
  await sleep(300);
  await page.screenshot({ path: path.join(screensDir, "menu-phone.png") });
  await page.setViewportSize(DESKTOP);
}

async function main() {
  fs.mkdirSync(screensDir, { recursive: true });
  // A fresh profile in the scratch folder; never a downloaded browser, only Debian's chromium.
  const context = await chromium.launchPersistentContext(path.join(scratch, "profile"), {
    executablePath: process.env.RMD_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--lang=de-DE"],
    viewport: DESKTOP,
    deviceScaleFactor: 1,
    locale: "de-DE",
  });
  page = context.pages()[0] || await context.newPage();
  const pageErrors = [];
  page.on("pageerror", (err) => pageErrors.push(err.message));
  page.on("dialog", (d) => d.dismiss());
  try {
    await scenario();
    await step("no script errors", [], [], async () => {
      checkEqual(pageErrors.join(" | "), "", "script errors on the page");
    });
    await screenshots();
  } catch (err) {
    failed += 1;
    console.log("FAIL - scenario stopped: " + err.message);
  } finally {
    await context.close();
  }
  if (skipped.length) console.log("steps skipped: " + skipped.join("; "));
  console.log("screenshots in " + screensDir);
  console.log(passed + " passed, " + failed + " failed");
  process.exit(failed ? 1 : 0);
}

main();
