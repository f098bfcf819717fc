#!/usr/bin/env bash
# The README's picture of the web page: the demo collection opened with
# "Open folder" in headless Chromium, the gig set chosen in Libraries and a
# patch moved up. Needs the web build (cmake --workflow --preset web).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
page="$repo/build-web/web/index.html"
[ -f "$page" ] || { echo "no $page; build it first: cmake --workflow --preset web" >&2; exit 2; }
/usr/bin/python3 - "$page" "$repo/examples/collection" "$repo/docs/web-page.png" <<'PYTHON'
import sys, time
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select
page, collection, picture = sys.argv[1:4]
options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1200,640", "--hide-scrollbars",
                 "--disable-dev-shm-usage"):
    options.add_argument(argument)
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
try:
    driver.get("file://" + page)
    while driver.execute_script("return document.body.dataset.ready") != "true":
        time.sleep(0.05)
    driver.find_element(By.ID, "folder-input").send_keys(collection)
    while not driver.execute_script("return document.body.dataset.openingMs"):
        time.sleep(0.05)
    libraries = Select(driver.find_element(By.ID, "libraries"))
    libraries.select_by_visible_text([o.text for o in libraries.options if o.text.startswith("live/gig-set.lib")][0])
    driver.find_element(By.ID, "cell-2-2").click()
    driver.find_element(By.ID, "patches").send_keys(Keys.ALT, Keys.ARROW_UP)
    time.sleep(0.3)
    driver.save_screenshot(picture)
finally:
    driver.quit()
PYTHON
echo "wrote docs/web-page.png"
