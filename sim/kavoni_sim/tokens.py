"""What the sim makes of a transaction token, said plainly before a run starts, so that a road
which cannot end by itself (no agent plays it, or the sim does not serve it) is no surprise.

    /usr/bin/python3 -m kavoni_sim.tokens TOKEN

prints one or more lines and exits 0 when the identification can come to an outcome on this
machine, 1 when it waits for the time-out (no agent plays the token), 2 when the library sends
the token to hosts that are not the sim, 64 when the token is longer than the service takes (the
app would put it in request targets the server refuses). A long token is shown shortened. Uses
the fixtures only: no server, no third-party module.
"""
import sys

from . import fixtures
from .agent_scripts import SCRIPTS, script_for_token

# The environments the library derives from a token's first three letters; every other token
# goes to production. Only the development environment's hosts are the sim (localhost).
_ENVIRONMENTS = (("DEV", "development"), ("TST", "test"), ("TS1", "test 1"), ("TS2", "test 2"),
                 ("TS3", "test 3"), ("INT", "second production"))

OUTCOME, TIME_OUT, UNSERVED, REFUSED = 0, 1, 2, 64

# What the event channel's long poll appends to its URL: the longest target the app sends.
_LONG_POLL_QUERY = ("?X-Atmosphere-Transport=long-polling&X-Atmosphere-TrackMessageSize=true"
                    "&X-atmo-protocol=false")
# Tokens longer than this are shown cut in the middle.
SHOWN_LENGTH = 64


def _targets(token: str) -> list[str]:
    """The request targets the app puts the token in, the longest of each kind: from the data
    call on it sends the internal token."""
    internal = fixtures.internal_token(token)
    identification = f"/api/v1/{fixtures.SHORT_NAME}/identifications/{internal}"
    contract = max((c["documentDefinition"]["identifier"] for c in fixtures.CONTRACTS), key=len)
    return [
        f"/api/v1/{token}",
        identification + "/resendConfirmationTokenViaEmail",
        identification + f"/documents/{contract}/data",
        f"/{fixtures.SHORT_NAME}/identifications/{internal}/signingDone",
        f"/api/v1/identifications/{internal}/websocket" + _LONG_POLL_QUERY,
    ]


# The targets grow with the token, character for character (a token is made of characters that
# need no percent-encoding).
LONGEST_TOKEN = fixtures.LONGEST_REQUEST_TARGET - max(len(target) for target in _targets(""))


def shown(token: str) -> str:
    """The token as a line shows it: a long one by its start, its end and its length."""
    if len(token) <= SHOWN_LENGTH:
        return token
    return f"{token[:24]}...{token[-8:]} ({len(token)} characters)"


def describe(token: str) -> tuple[int, list[str]]:
    """(OUTCOME, TIME_OUT, UNSERVED or REFUSED, the lines that say what the run will do)."""
    if len(token) > LONGEST_TOKEN:
        return REFUSED, [
            f"the token {shown(token)} is longer than the service takes: at most {LONGEST_TOKEN} "
            f"characters, so that the longest request target the app puts it in (the event "
            f"channel's long poll) stays within the {fixtures.LONGEST_REQUEST_TARGET} bytes its "
            "server reads"]
    name = shown(token)
    environment = next((environment for prefix, environment in _ENVIRONMENTS
                        if token.startswith(prefix)), "production")
    if environment != "development":
        return UNSERVED, [
            f"the token {name} does not start with \"DEV\": the library sends it to the "
            f"{environment} environment's hosts, which this machine cannot reach (the sim plays "
            "the development environment only); the initialisation fails with the \"Error\" "
            "alert (status 1)"]
    company = fixtures.company_of(token)
    configuration = fixtures.CUSTOMER_CONFIGURATIONS[company]
    settings = configuration["settings"]
    if settings["processtype"] != "VIDEO":
        return OUTCOME, [f"{name}: a photo identification ({company}): the user takes the photos "
                         "itself; no agent is needed (status 0)"]
    if not configuration["officeOpen"]:
        return OUTCOME, [f"{name}: the office is closed ({company}): the initialisation fails "
                         "with the \"Error\" alert (status 1)"]
    script = script_for_token(token)
    if script is not None and script.waiting_list:
        return OUTCOME, [f"{name}: the sim's agent plays the road \"{script.name}\": no agent "
                         "is free, the user joins the waiting list by SMS and the run ends on its "
                         "notification screen (status 4: no identification took place)"]
    # The start names a video server the app does not have; only a configuration without one
    # (the road "noVideoServer") or a start answered 429 never gets to read it.
    if "TOKBOX" in token and "FULL" not in token and (script is None or script.video_server):
        return OUTCOME, [f"{name}: the video start answers that the identification runs on the "
                         "video server \"TOKBOX\", which this app does not support: once the user "
                         "starts the video identification it fails with the error 1012 (status 1)"]
    if script is not None:
        ending = "status 1" if script.name == "failed" else "status 0"
        return OUTCOME, [f"{name}: the sim's agent plays the road \"{script.name}\": "
                         f"{script.description} ({ending})"]
    if "FULL" in token and "NOTIFIED" in token:
        return TIME_OUT, [f"{name}: the start is answered 429 though the user was already "
                          "notified from the waiting list: the library goes on as after a start, "
                          "the call opens and no agent answers, so the run waits until the "
                          "time-out (status 2)"]
    if "FULL" in token and "waitingList" in settings:
        return OUTCOME, [f"{name}: no agent is free: the user joins the waiting list by SMS and "
                         "the run ends on its notification screen (status 4: no identification "
                         "took place)"]
    keywords = ", ".join(s.keyword for s in SCRIPTS.values())
    return TIME_OUT, [
        f"{name}: no agent plays this token (its name has none of the keywords {keywords}):",
        "the video call opens and nobody answers, so the run waits for the agent's greeting "
        "until the time-out (status 2). That is expected: use e.g. DEVAGENTIDENT0001 for a "
        "whole identification"]


def main(argv: list[str]) -> int:
    if len(argv) != 1:
        print("usage: python3 -m kavoni_sim.tokens TOKEN", file=sys.stderr)
        return 64
    verdict, lines = describe(argv[0])
    for line in lines:
        print(line)
    return verdict


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
