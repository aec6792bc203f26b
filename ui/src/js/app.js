// The application shell: the snapshot of the ledger, the menu, the screens and the agency's branding.

// What the screens show before the first snapshot arrives (the ledger's own seeded wording).
const FALLBACK_SETTINGS = {
  agencyName: "Rental Management System",
  tagline: "",
  propertyLabel: "Property / Building Name",
  unitLabel: "Unit / House Code",
  serviceChargeLabel: "Garbage & Common Service Fee",
  defaultCommissionPct: 8,
  defaultGarbageServiceKES: 500,
  brandColor: "#0d9488",
  logoDataURI: "",
};

const EMPTY_STATE = {
  settings: FALLBACK_SETTINGS,
  kpis: {},
  progress: { healthPct: 0, statusLabel: "", milestones: [] },
  units: [],
  recentPayments: [],
  recentBillings: [],
  maintenanceOrders: [],
  landlordPayouts: [],
  unmatchedMpesa: [],
  utilityReadings: [],
  depositRefunds: [],
};

const app = {
  state: EMPTY_STATE,
  loaded: false,
  loadFailed: false,
  defs: [],
  screens: new Map(),
  currentId: null,
  reloading: null,
  pendingReload: null,

  register(def) {
    this.defs.push(def);
  },

  settings() {
    return Object.assign({}, FALLBACK_SETTINGS, (this.state && this.state.settings) || {});
  },

  // Fetches /api/state and refreshes the menu, the branding and the screen on show. A call made while a
  // fetch is under way gets one more fetch after it, so a change made meanwhile is never missed.
  reload() {
    if (this.reloading) {
      if (!this.pendingReload) {
        this.pendingReload = this.reloading.then(() => {
          this.pendingReload = null;
          return this.reload();
        });
      }
      return this.pendingReload;
    }
    this.reloading = (async () => {
      const banner = document.getElementById("state-banner");
      try {
        const snapshot = await api.get("/api/state");
        this.state = Object.assign({}, EMPTY_STATE, snapshot);
        this.loaded = true;
        this.loadFailed = false;
        banner.hidden = true;
        clear(banner);
        setTopbarStatus("Updated " + new Date().toTimeString().slice(0, 5));
      } catch (err) {
        this.loadFailed = true;
        fill(banner, icon("triangle-exclamation"), h("span", { text: "Could not load the ledger: " + err.message }),
          h("button", { type: "button", class: "btn btn-small", onclick: () => app.reload() }, icon("rotate"), " Try again"));
        banner.hidden = false;
        setTopbarStatus("");
      }
      applyBranding(this.settings());
      updateNavBadges(this.state);
      const screen = this.screens.get(this.currentId);
      if (screen && screen.update) screen.update(this.state);
    })().finally(() => { this.reloading = null; });
    return this.reloading;
  },

  show(id) {
    const def = this.defs.find((d) => d.id === id) || this.defs[0];
    let screen = this.screens.get(def.id);
    if (!screen) {
      screen = def.create();
      screen.el.classList.add("screen");
      screen.el.dataset.screen = def.id;
      this.screens.set(def.id, screen);
    }
    // Screens stay in the page once built, so a half-filled form or an open document survives a visit elsewhere.
    const content = document.getElementById("content");
    for (const other of this.screens.values()) other.el.hidden = other !== screen;
    if (screen.el.parentNode !== content) content.appendChild(screen.el);
    this.currentId = def.id;
    document.getElementById("page-title").textContent = def.title;
    document.title = def.title + " · " + this.settings().agencyName;
    for (const link of document.querySelectorAll(".nav-link")) {
      if (link.dataset.view === def.id) link.setAttribute("aria-current", "page");
      else link.removeAttribute("aria-current");
    }
    if (screen.update) screen.update(this.state);
    if (screen.onShow) screen.onShow();
    closeMenu();
    content.scrollTop = 0;
    window.scrollTo(0, 0);
  },

  // Opens a screen and hands it a request (e.g. "edit this unit").
  go(id, request) {
    if (location.hash !== "#/" + id) history.pushState(null, "", "#/" + id);
    this.show(id);
    const screen = this.screens.get(id);
    if (request && screen && screen.handle) screen.handle(request);
  },
};

function setTopbarStatus(text) {
  document.getElementById("topbar-status").textContent = text;
}

// ---- Menu ----

function buildNav() {
  const nav = document.getElementById("nav");
  clear(nav);
  let group = null;
  let list = null;
  for (const def of app.defs) {
    if (def.group !== group) {
      group = def.group;
      list = h("ul", { class: "nav-list" });
      nav.appendChild(h("div", { class: "nav-group" }, h("div", { class: "nav-group-title", text: group }), list));
    }
    list.appendChild(h("li", {}, h("a", { class: "nav-link", href: "#/" + def.id, dataset: { view: def.id } },
      icon(def.icon), h("span", { class: "nav-text", text: def.title }), h("span", { class: "nav-badge", hidden: true }))));
  }
}

function updateNavBadges(state) {
  const open = (state.unmatchedMpesa || []).length;
  const link = document.querySelector('.nav-link[data-view="unmatched"] .nav-badge');
  if (link) {
    link.textContent = String(open);
    link.hidden = open === 0;
  }
}

function openMenu() {
  document.getElementById("shell").classList.add("menu-open");
  document.getElementById("scrim").hidden = false;
  document.getElementById("menu-btn").setAttribute("aria-expanded", "true");
}

function closeMenu() {
  document.getElementById("shell").classList.remove("menu-open");
  document.getElementById("scrim").hidden = true;
  document.getElementById("menu-btn").setAttribute("aria-expanded", "false");
}

// ---- Branding ----

// The brand colour is free text in the settings; only a real CSS colour is used, and the text on it is
// white or near-black, whichever reads better.
function applyBranding(settings) {
  const root = document.documentElement;
  const color = String(settings.brandColor || "").trim();
  if (color && !/url\(|var\(|[;{}]/i.test(color) && window.CSS && CSS.supports("color", color)) {
    root.style.setProperty("--brand", color);
    root.style.setProperty("--on-brand", readableOn(color));
  } else {
    root.style.removeProperty("--brand");
    root.style.removeProperty("--on-brand");
  }
  document.getElementById("brand-name").textContent = settings.agencyName || FALLBACK_SETTINGS.agencyName;
  document.getElementById("brand-sub").textContent = settings.tagline || "Leases, rent roll and landlord remittances";
  const logo = document.getElementById("brand-logo");
  const uri = String(settings.logoDataURI || "").trim();
  if (/^data:image\//i.test(uri)) {
    if (logo.getAttribute("src") !== uri) logo.src = uri;
    logo.hidden = false;
  } else {
    logo.removeAttribute("src");
    logo.hidden = true;
  }
}

function readableOn(color) {
  const probe = h("span", { style: { color, display: "none" } });
  document.body.appendChild(probe);
  const rgb = getComputedStyle(probe).color.match(/[\d.]+/g) || ["0", "0", "0"];
  probe.remove();
  const [r, g, b] = rgb.slice(0, 3).map((v) => {
    const c = Number(v) / 255;
    return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
  });
  const luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return luminance > 0.45 ? "#0f172a" : "#ffffff";
}

// ---- Start ----

function routeFromHash() {
  const id = (location.hash || "").replace(/^#\/?/, "").split("?")[0];
  app.show(id || "dashboard");
}

// Without the icon font (not installed beside the page) the icons are left out rather than shown as boxes.
function checkIconFont() {
  const root = document.documentElement;
  if (!document.fonts || !document.fonts.load) return;
  document.fonts.load('900 16px "FontAwesomeSolid"').then(
    (faces) => { if (!faces.some((f) => f.status === "loaded")) root.classList.add("no-icons"); },
    () => root.classList.add("no-icons"));
}

function startApp() {
  checkIconFont();
  buildNav();
  document.getElementById("menu-btn").addEventListener("click", () => {
    if (document.getElementById("shell").classList.contains("menu-open")) closeMenu();
    else openMenu();
  });
  document.getElementById("scrim").addEventListener("click", closeMenu);
  document.getElementById("refresh-btn").addEventListener("click", () => app.reload());
  document.addEventListener("keydown", (e) => { if (e.key === "Escape") closeMenu(); });
  window.addEventListener("hashchange", routeFromHash);
  routeFromHash();
  app.reload();
}
