"""What the sim says of a token before a run (and which tokens the service takes at all), and
the waiting list's channel by token: the main job's host answers no push registration, so a
token that puts the user on the waiting list must get a list that calls back by SMS.

Run with Debian's interpreter: /usr/bin/python3 -m unittest discover -s tests/sim -p '*_test.py'.
"""
import logging
import os
import sys
import unittest

from aiohttp import ClientSession
from aiohttp.test_utils import TestServer

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sim"))

from kavoni_sim import fixtures, tokens  # noqa: E402
from kavoni_sim.app import build_app  # noqa: E402


class TokenDescriptionTest(unittest.TestCase):
    def test_each_kind_of_token_is_told_apart(self):
        cases = (
            # token, verdict, a phrase the lines must hold, why
            ("DEVAGENTIDENT0001", tokens.OUTCOME, "\"identification\"", "an agent plays it"),
            ("DEVAGENTWAITING0001", tokens.OUTCOME, "(status 4", "the list ends the run"),
            ("DEVAGENTFAILS0001", tokens.OUTCOME, "(status 1)", "the agent fails it"),
            ("DEVPHOTO0001", tokens.OUTCOME, "photo identification", "no agent needed"),
            ("DEVCLOSED0001", tokens.OUTCOME, "office is closed", "ends at the initialisation"),
            ("DEVFULL0001", tokens.OUTCOME, "waiting list by SMS", "ends on the enrolment"),
            ("DEVFULL-NOTIFIED0001", tokens.TIME_OUT, "goes on as after a start", "a 429 for a notified user"),
            ("DEV0001", tokens.TIME_OUT, "no agent plays", "a call nobody answers"),
            ("DEVNOVIDEO0001", tokens.TIME_OUT, "no agent plays", "NOVIDEO is not AGENTNOVIDEO"),
            ("DEVNOSIGN0001", tokens.TIME_OUT, "time-out (status 2)", "the status is said"),
            ("DEVNOSIGN-TOKBOX", tokens.OUTCOME, "error 1012 (status 1)", "a video server the app lacks"),
            ("DEVAGENTIDENT-TOKBOX", tokens.OUTCOME, "error 1012 (status 1)", "the agent never gets its call"),
            ("DEVAGENTNOVIDEO-TOKBOX", tokens.OUTCOME, "\"noVideoServer\"", "the road names no video server"),
            ("DEVFULL-TOKBOX", tokens.OUTCOME, "(status 4", "a start answered 429 names none"),
            ("ABC123", tokens.UNSERVED, "production environment", "not a sim token"),
            ("TST0001", tokens.UNSERVED, "test environment", "another environment's hosts"),
            ("dev0001", tokens.UNSERVED, "does not start with \"DEV\"", "the prefix is exact"),
        )
        for token, verdict, phrase, why in cases:
            with self.subTest(token=token, why=why):
                got, lines = tokens.describe(token)
                self.assertEqual(got, verdict)
                self.assertIn(phrase, " ".join(lines))

    def test_the_command_line_exits_with_the_verdict(self):
        self.assertEqual(tokens.main(["DEV0001"]), tokens.TIME_OUT)
        self.assertEqual(tokens.main([]), 64)
        self.assertEqual(tokens.main(["DEV" + "A" * 10000]), 64)


class TokenLengthTest(unittest.IsolatedAsyncioTestCase):
    """A token too long for the service's server fails on the way as a generic "Error": it is
    refused before the run, and a long one is shown shortened, not printed whole."""

    def test_a_token_longer_than_the_service_takes_is_refused_and_shown_shortened(self):
        for length, verdict in ((tokens.LONGEST_TOKEN, tokens.OUTCOME),
                                (tokens.LONGEST_TOKEN + 1, tokens.REFUSED),
                                (10000, tokens.REFUSED)):
            with self.subTest(length=length):
                token = "DEVAGENTIDENT" + "7" * (length - len("DEVAGENTIDENT"))
                got, lines = tokens.describe(token)
                self.assertEqual(got, verdict)
                said = " ".join(lines)
                self.assertNotIn(token, said)
                self.assertIn(f"({length} characters)", said)
        self.assertEqual(tokens.shown("DEV0001"), "DEV0001")

    async def test_the_longest_token_fits_the_longest_target_and_one_more_does_not(self):
        # The server as server.py runs it; a POST to the event channel is answered 405 once its
        # target was read at all.
        server = TestServer(build_app(), host="127.0.0.1")
        await server.start_server(max_line_size=fixtures.LONGEST_REQUEST_TARGET)
        try:
            async with ClientSession() as http:
                for length, status in ((tokens.LONGEST_TOKEN, 405), (tokens.LONGEST_TOKEN + 1, 400)):
                    token = "DEV" + "7" * (length - 3)
                    target = max(tokens._targets(token), key=len)
                    self.assertIn("/websocket?", target)
                    with self.subTest(length=length), self.assertLogs(level="INFO") as logs:
                        async with http.post(server.make_url(target)) as answer:
                            self.assertEqual(answer.status, status)
                        # The refusal is one plain line, not a traceback as if the server broke.
                        logging.getLogger("kavoni_sim").info("answered")
                        self.assertFalse([r for r in logs.records if r.exc_info], logs.output)
                        if status == 400:
                            self.assertIn("longer than the 8190 bytes the server reads", "\n".join(logs.output))
        finally:
            await server.close()


class WaitingListChannelTest(unittest.TestCase):
    def channel(self, identifier):
        settings = fixtures.customer_configuration(identifier)["settings"]
        return settings["waitingList"]["ios"]["channel"], settings["ios"]["notificationChannel"]

    def test_a_forced_waiting_list_goes_by_sms_and_the_others_by_push(self):
        self.assertEqual(self.channel("DEVFULL0001"), ("SMS", "SMS"))
        self.assertEqual(self.channel("DEV0001"), ("PUSH", "PUSH"))
        self.assertEqual(self.channel("vellumbank"), ("PUSH", "PUSH"))
        # The fixture itself is not changed by a token's copy.
        self.assertEqual(fixtures.CUSTOMER_CONFIGURATIONS["vellumbank"]["settings"]["ios"]
                         ["notificationChannel"], "PUSH")

    def test_a_configuration_without_a_waiting_list_gets_none(self):
        settings = fixtures.customer_configuration("DEVFULL-PLAIN1")["settings"]
        self.assertNotIn("waitingList", settings)
        self.assertNotIn("notificationChannel", settings["ios"])


if __name__ == "__main__":
    unittest.main()
