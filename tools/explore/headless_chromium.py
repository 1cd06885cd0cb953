"""How the page's benchmark and its browser tests start Chromium: headless,
at one window size, with a profile of its own in a temporary folder, none of
its own traffic, and as root without its sandbox, which it refuses otherwise.
Driven through WebDriver: Debian's chromium-driver and python3-selenium."""

import os

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

FLAGS = ("--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--window-size=1400,900")


def start(chromium, chromedriver, folder, flags=(), logs=None, page_load_strategy=None):
    """The browser, and the chromedriver process that started it. `logs` names the logs to keep ("browser",
    "performance"); with page_load_strategy "none" a get() returns at once."""
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in FLAGS + tuple(flags) + ("--user-data-dir=" + os.path.join(folder, "profile"),):
        options.add_argument(flag)
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium will not start as root with its sandbox on
    if logs:
        options.set_capability("goog:loggingPrefs", {log: "ALL" for log in logs})
    if page_load_strategy:
        options.page_load_strategy = page_load_strategy
    service = Service(chromedriver)
    return webdriver.Chrome(service=service, options=options), service.process
