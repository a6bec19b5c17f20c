"""Service handlers of the stand-in, one module per service area.

Each module has ROUTES, a dict from (service, path below the service prefix) to
handler(state, request) -> Reply (None: the default reply), and may have PREFIX_ROUTES, a list of (service, path
prefix, handler) for the paths below a prefix, inspect(state, request), which is called
for every request and writes its findings into request.checks (they are recorded with the
request), and handle_control(state, method, action, body), which answers the control
actions it knows and None for the others. A path without a handler gets the default
success reply; the path "*" stands for every path of its service without a handler
of its own. To serve a new path, add a module here and list it in MODULES.
"""
from . import account, collect, downloads, feedback, files, goods, media, monitor, pages, preview, ticket, usage, versions

MODULES = (ticket, monitor, preview, media, versions, files, usage, feedback, collect, account, goods, pages, downloads)

ROUTES = {}
PREFIX_ROUTES = []
for _module in MODULES:
    ROUTES.update(_module.ROUTES)
    PREFIX_ROUTES.extend(getattr(_module, "PREFIX_ROUTES", []))


def find_route(service, path):
    handler = ROUTES.get((service, path))
    if handler:
        return handler
    for name, prefix, handler in PREFIX_ROUTES:
        if name == service and path.startswith(prefix):
            return handler
    return ROUTES.get((service, "*"))


def inspect_request(state, request):
    for module in MODULES:
        inspect = getattr(module, "inspect", None)
        if inspect:
            inspect(state, request)


def handle_control(state, method, action, body):
    for module in MODULES:
        control = getattr(module, "handle_control", None)
        reply = control(state, method, action, body) if control else None
        if reply is not None:
            return reply
    return None
