#!/usr/bin/python3
"""Drives the `corvel` program from outside, as a user or a screen reader does, through one scenario.

    uiroad.py <scenario> --app PATH --standin PATH --tray PATH --grab PATH --close PATH --keys PATH
              --screenshots FOLDER

Each scenario runs on a session bus of its own (the driver starts itself again under
dbus-run-session) with services of its own (see services.py). Exit status: 0 passed, 1 failed, 77
skipped (a window the scenario needs is not there yet; the reason is printed).
"""

import argparse
import os
import sys
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
INNER = "CORVEL_UIROAD_INNER"
SKIP = 77


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario")
    for tool in ("app", "standin", "tray", "grab", "close", "keys"):
        parser.add_argument("--" + tool, required=True)
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the scenario's temporary folder")
    arguments = parser.parse_args()

    if os.environ.get(INNER) != "1":
        # A session bus of the scenario's own; its status is the driver's.
        environment = dict(os.environ)
        environment[INNER] = "1"
        os.execvpe("dbus-run-session", ["dbus-run-session", "--", sys.executable, os.path.abspath(__file__)] +
                   sys.argv[1:], environment)

    sys.path.insert(0, HERE)
    import scenarios
    from services import Session

    scenario = scenarios.SCENARIOS.get(arguments.scenario)
    if scenario is None:
        print("uiroad: no scenario %r (known: %s)" % (arguments.scenario, ", ".join(scenarios.SCENARIOS)))
        return 2
    tools = {name: os.path.abspath(getattr(arguments, name)) for name in ("app", "standin", "tray", "grab", "close", "keys")}
    screenshots = os.path.abspath(arguments.screenshots)
    session = Session(tools, keep=arguments.keep)
    road = None
    try:
        session.start()
        road = scenarios.Road(session, tools, screenshots, arguments.scenario)
        scenario(road)
        road.finish()
        print("uiroad: %s passed" % arguments.scenario)
        return 0
    except scenarios.Skip as skip:
        print("uiroad: %s skipped: %s" % (arguments.scenario, skip))
        return SKIP
    except Exception:
        traceback.print_exc()
        if road is not None:
            road.report_failure()
        print("uiroad: %s failed; its folder: %s" % (arguments.scenario, session.root))
        session.keep = True
        return 1
    finally:
        if road is not None:
            road.stop()
        session.close()


if __name__ == "__main__":
    sys.exit(main())
