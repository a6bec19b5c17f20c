"""Preview lists of the image viewer: /home/preview/list?id=<page>.

Each page lists two files named after the page id. The JSESSIONID cookie the
request carried is recorded as checks.jsessionid.
"""
from http.cookies import CookieError, SimpleCookie

from ..messages import Reply


def preview_list(state, req):
    page = req.args.get("id", ["1"])[-1]
    cookie = SimpleCookie()
    try:
        cookie.load(req.headers.get("cookie", ""))
    except CookieError:
        pass
    req.checks["jsessionid"] = cookie["JSESSIONID"].value if "JSESSIONID" in cookie else None
    items = [{"fileID": "%s-%d" % (page, i), "filePath": "/files/%s-%d.jpg" % (page, i),
              "fileName": "page %s-%d" % (page, i), "key": "k%s-%d" % (page, i)} for i in (1, 2)]
    return Reply.json({"retCode": "0", "previewLists": items})


ROUTES = {("home", "/preview/list"): preview_list}
