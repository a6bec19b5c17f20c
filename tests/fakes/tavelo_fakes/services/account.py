"""The account services: login, pen relations, pay and download records, shops.

Tables go in by POST /_control/accounts:
  {"users": {name: {"password": plain, "userId": id, "email": text, "portrait": URL,
                    "cart": count}},
   "pens": {deviceId: bound userId or null, or {"user": bound userId or null, "brandCode",
            "brandName", "modelName", "sn", "status" (0 lost; default 1)}},
   "records": {userId: {"pay": [...], "download": [...]}},   ("" is the anonymous user)
   "shops": [{"id": 12, "name": "..."}]}
Tokens: each successful login books a fresh token under its user ("" for anonymous),
and so does a rule with headers {"token": ...} (under the user of the request). Every
own-server request records checks.tokenUser (None for no or an unknown token).
  POST /own/pls/v1/tavelo/login         checks.bodyExact (the four members, compact,
                                        keys sorted); unknown user "01020201", wrong
                                        digest "01020202"; anonymous succeeds
  GET  /open/dms/brand-service/v1/relations-check   BINDED, UNBIND or REJECT
  POST /open/dms/brand-service/v1/relations         checks.bodyExact; binds the pen
  GET  /own/pos/v1/user-center/user/goods/record    paged, "page" echoed,
                                        checks.tokenMatchesUser against userId
  GET  /own/pgsm/v1/goods/download      paged by the token's user
  GET  /own/pss/v1/shop-list
  GET  /open/dms/brand-service/v1/devices/<deviceId>     the pen's row; unknown: failure
  GET  /open/dms/brand-service/v1/relations/user         the bound userId; unbound or
                                        unknown pen: failure
  GET  /own/pcs/v1/user-center/username/<userId>         the user's name; unknown: failure
  GET  /own/pcs/v1/user-center/user/info   the token's user: userImage (portrait), userEmail
  GET  /own/pcs/v1/buycar/count            the token's user's cart count
Every one of these records checks.deviceId or checks.userId as it was asked.
"""
import hashlib
import json
from urllib.parse import unquote

from ..messages import Reply
from ..rules import _matches

LOGIN = "/pls/v1/tavelo/login"
CHECK = "/dms/brand-service/v1/relations-check"
BIND = "/dms/brand-service/v1/relations"
RECORDS = "/pos/v1/user-center/user/goods/record"
DOWNLOADS = "/pgsm/v1/goods/download"
SHOPS = "/pss/v1/shop-list"
DEVICES = "/dms/brand-service/v1/devices/"
USER_RELATION = "/dms/brand-service/v1/relations/user"
USER_NAME = "/pcs/v1/user-center/username/"
USER_INFO = "/pcs/v1/user-center/user/info"
CART_COUNT = "/pcs/v1/buycar/count"
SUCCESS = "00000000"


def _tables(state):
    return state.data.setdefault("account", {"users": {}, "pens": {}, "records": {}, "shops": [],
                                             "tokens": {}, "count": 0})


def _book(state, user_id, token=None):
    with state.lock:
        tables = _tables(state)
        tables["count"] += 1
        token = token or "tok-%d" % tables["count"]
        tables["tokens"][token] = user_id
    return token


def _json_body(req):
    text = req.body.decode("utf-8", "replace")
    try:
        value = json.loads(text)
    except ValueError:
        value = None
    return text, value if isinstance(value, dict) else {}


def _exact(text, value, keys):
    canonical = json.dumps({k: value.get(k) for k in keys}, separators=(",", ":"),
                           ensure_ascii=False, sort_keys=True)
    return set(value) == set(keys) and all(isinstance(value[k], str) for k in keys) and text == canonical


def _arg(req, name):
    return req.args.get(name, [""])[0]


def _login_user(state, name):
    user = _tables(state)["users"].get(name)
    return user.get("userId", "") if isinstance(user, dict) else None


def login(state, req):
    text, value = _json_body(req)
    req.checks["bodyExact"] = _exact(text, value, ("brandId", "deviceId", "password", "username"))
    name = value.get("username", "")
    if not name:
        token = _book(state, "")
        return Reply.json({"resultCode": SUCCESS, "resultMsg": "success",
                           "data": {"token": token, "loginStatus": "0", "userId": ""}})
    user = _tables(state)["users"].get(name)
    if not isinstance(user, dict):
        return Reply.json({"resultCode": "01020201", "resultMsg": "no such user", "data": None})
    digest = hashlib.md5(str(user.get("password", "")).encode("utf-8")).hexdigest()
    if value.get("password") != digest:
        return Reply.json({"resultCode": "01020202", "resultMsg": "wrong password", "data": None})
    token = _book(state, user.get("userId", ""))
    return Reply.json({"resultCode": SUCCESS, "resultMsg": "success",
                       "data": {"token": token, "loginStatus": "1", "userId": user.get("userId", "")}})


def _pen_user(row):
    return row.get("user") if isinstance(row, dict) else row


def _failure(text="fail"):
    return Reply.json({"resultCode": "DMS-00010001", "resultMsg": text, "data": None})


def relations_check(state, req):
    for name in ("systemId", "userAccount", "deviceId"):
        req.checks[name] = _arg(req, name)
    pens = _tables(state)["pens"]
    device = _arg(req, "deviceId")
    bound = _pen_user(pens.get(device))
    state_text = "UNBIND" if not bound else ("BINDED" if bound == _arg(req, "userAccount") else "REJECT")
    return Reply.json({"resultCode": SUCCESS, "resultMsg": "success", "data": state_text})


def bind(state, req):
    text, value = _json_body(req)
    req.checks["bodyExact"] = _exact(text, value, ("deviceId", "systemId", "userAccount"))
    with state.lock:
        pens = _tables(state)["pens"]
        device = value.get("deviceId", "")
        row = pens.get(device)
        if _pen_user(row) and _pen_user(row) != value.get("userAccount"):
            return Reply.json({"resultCode": "DMS-00020007", "resultMsg": "bound to another account"})
        if isinstance(row, dict):
            row["user"] = value.get("userAccount")
        else:
            pens[device] = value.get("userAccount")
    return Reply.json({"resultCode": SUCCESS, "resultMsg": "success", "data": None})


def _page(items, page_text, rows_text):
    try:
        page, rows = max(1, int(page_text)), max(1, int(rows_text))
    except ValueError:
        page, rows = 1, 100
    return page, items[(page - 1) * rows:page * rows]


def pay_records(state, req):
    user = _arg(req, "userId")
    req.checks["tokenMatchesUser"] = req.checks.get("tokenUser") == user
    items = _tables(state)["records"].get(user, {}).get("pay", [])
    page, rows = _page(items, _arg(req, "page"), _arg(req, "rows"))
    return Reply.json({"resultCode": SUCCESS, "resultMsg": "success",
                       "data": {"records": rows, "page": page}})


def download_records(state, req):
    user = req.checks.get("tokenUser") or ""
    items = _tables(state)["records"].get(user, {}).get("download", [])
    page, rows = _page(items, _arg(req, "pageIndex"), _arg(req, "pageRows"))
    return Reply.json({"resultCode": SUCCESS, "resultMsg": "success",
                       "data": {"pageDataList": rows, "pageIndex": page}})


def shop_list(state, req):
    return Reply.json({"resultCode": SUCCESS, "resultMsg": "success", "data": _tables(state)["shops"]})


def device_info(state, req):
    device = unquote(req.path[len(DEVICES):])
    req.checks["deviceId"] = device
    pens = _tables(state)["pens"]
    if device not in pens:
        return _failure("device not found")
    row = pens[device] if isinstance(pens[device], dict) else {}
    data = {key: row.get(key, "") for key in ("brandCode", "brandName", "modelName", "sn")}
    data["status"] = row.get("status", 1)
    return Reply.json({"resultCode": SUCCESS, "resultMsg": "success", "data": data})


def user_relation(state, req):
    for name in ("systemId", "deviceId"):
        req.checks[name] = _arg(req, name)
    bound = _pen_user(_tables(state)["pens"].get(_arg(req, "deviceId")))
    if not bound:
        return _failure("no relation")
    return Reply.json({"resultCode": SUCCESS, "resultMsg": "success", "data": bound})


def _user_by_id(state, user_id):
    for name, user in _tables(state)["users"].items():
        if isinstance(user, dict) and user.get("userId") and user.get("userId") == user_id:
            return name, user
    return None, None


def user_name(state, req):
    user_id = unquote(req.path[len(USER_NAME):])
    req.checks["userId"] = user_id
    name, _ = _user_by_id(state, user_id)
    if name is None:
        return _failure("user not found")
    return Reply.json({"resultCode": SUCCESS, "resultMsg": "success", "data": name})


def _token_user(state, req):
    req.checks["userId"] = req.checks.get("tokenUser")
    return _user_by_id(state, req.checks.get("tokenUser"))[1]


def user_info(state, req):
    user = _token_user(state, req)
    if user is None:
        return _failure("not logged in")
    data = {"userImage": user.get("portrait", ""), "userEmail": user.get("email", "")}
    return Reply.json({"resultCode": SUCCESS, "resultMsg": "success", "data": data})


def cart_count(state, req):
    user = _token_user(state, req)
    if user is None:
        return _failure("not logged in")
    return Reply.json({"resultCode": SUCCESS, "resultMsg": "success", "data": user.get("cart", 0)})


def _rule_token(state, path, method):
    """The "token" header that the rule for this request will send, if any (the rule is not used up)."""
    with state.rules._lock:
        for rule in state.rules._rules:
            if _matches(rule, method, path):
                return (rule.get("headers") or {}).get("token")
    return None


def inspect(state, req):
    if req.service != "own":
        return
    tokens = _tables(state)["tokens"]
    user = tokens.get(req.headers.get("token")) if "token" in req.headers else None
    req.checks["tokenUser"] = user
    header_token = _rule_token(state, "/own" + req.path, req.method)
    if header_token:
        if req.path == LOGIN:
            _, value = _json_body(req)
            user = _login_user(state, value.get("username", "")) if value.get("username") else ""
        _book(state, user if user is not None else "", header_token)


def handle_control(state, method, action, body):
    if action != "accounts" or method != "POST":
        return None
    try:
        value = json.loads(body or b"{}")
    except ValueError:
        value = None
    if not isinstance(value, dict):
        return Reply.json({"ok": False, "error": "accounts is an object"}, status=400)
    with state.lock:
        tables = _tables(state)
        for key in ("users", "pens", "records"):
            tables[key] = dict(value.get(key) or {})
        tables["shops"] = list(value.get("shops") or [])
    return Reply.json({"ok": True})


ROUTES = {
    ("own", LOGIN): login,
    ("open", CHECK): relations_check,
    ("open", BIND): bind,
    ("own", RECORDS): pay_records,
    ("own", DOWNLOADS): download_records,
    ("own", SHOPS): shop_list,
    ("open", USER_RELATION): user_relation,
    ("own", USER_INFO): user_info,
    ("own", CART_COUNT): cart_count,
}

PREFIX_ROUTES = [
    ("open", DEVICES, device_info),
    ("own", USER_NAME, user_name),
]
