// Calls to the program's JSON API. A refusal arrives as {"ok":false,"error":"..."}: its message is the
// text the user sees, unchanged.

class ApiError extends Error {
  constructor(message, status) {
    super(message);
    this.name = "ApiError";
    this.status = status;
  }
}

const NOT_AVAILABLE = "Requested action is not available.";

async function apiCall(method, path, body) {
  const init = { method, cache: "no-store", headers: {} };
  if (body !== undefined) {
    init.headers["Content-Type"] = "application/json; charset=utf-8";
    init.body = JSON.stringify(body);
  }
  let response;
  try {
    response = await fetch(path, init);
  } catch (err) {
    throw new ApiError("The program did not answer. Check that it is still running, then try again.", 0);
  }
  const text = await response.text();
  let data = null;
  try {
    data = text ? JSON.parse(text) : null;
  } catch (err) {
    data = null;
  }
  if (data && typeof data === "object" && data.ok === false) {
    throw new ApiError(typeof data.error === "string" && data.error ? data.error : "The request was refused.", response.status);
  }
  if (!response.ok || !data || typeof data !== "object") {
    throw new ApiError("The program answered with an unexpected reply (HTTP " + response.status + ").", response.status);
  }
  return data;
}

const api = {
  get(path, query) {
    let target = path;
    if (query) {
      const parts = [];
      for (const key of Object.keys(query)) {
        parts.push(encodeURIComponent(key) + "=" + encodeURIComponent(String(query[key])));
      }
      if (parts.length) target += "?" + parts.join("&");
    }
    return apiCall("GET", target);
  },
  post(path, body) {
    return apiCall("POST", path, body === undefined ? {} : body);
  },
};
