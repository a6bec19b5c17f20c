"""Service handlers of the stand-in, one module per service area.

Each module has ROUTES, a dict from (service, path below the service prefix) to
handler(state, request) -> Reply, and may have inspect(state, request), which is
called for every request and writes its findings into request.checks (they are
recorded with the request). A path without a handler gets the default success
reply. To serve a new path, add a module here and list it in MODULES.
"""
from . import monitor, preview, ticket, usage

MODULES = (ticket, monitor, preview, usage)

ROUTES = {}
for _module in MODULES:
    ROUTES.update(_module.ROUTES)


def inspect_request(state, request):
    for module in MODULES:
        inspect = getattr(module, "inspect", None)
        if inspect:
            inspect(state, request)
