#!/usr/bin/env bash
# The web page, measured in Debian's headless Chromium:
#  - a .zip of 10,000 libraries of 64 patches (640,000 patches) opened with
#    "Open files", from the file input's change to the status line, takes at
#    most 3 times as long as `sonafex-list catalog --format csv` of the same zip;
#  - the page's folder (build-web/web/) is at most 3 MB.
#
# Usage: bench/web/bench-web.sh [BUILD_DIR] [WEB_BUILD_DIR]   (default: build build-web)
# RUNS=n times each n times (default 3) and reports the median.
source "$(dirname "$0")/../bench-common.sh"
bench_start web-bench 3 "${1:-}"
web="$(realpath "${2:-$repo/build-web}")/web"
[ -f "$web/index.html" ] || { echo "no $web/index.html; build first (cmake --workflow --preset web)" >&2; exit 2; }
bench_tools zip

echo "Making a zip of 10,000 libraries of 64 patches ..."
"$make" "$work/zipped" 10000 64 >/dev/null
(cd "$work/zipped" && find . -type f -name '*.lib' | sort | zip -q ../all.zip -@)
echo "zip: $(stat -c %s "$work/all.zip") bytes"

catalog_time=$(median "$list" catalog --names "$names" --format csv "$work/all.zip")

result=$(/usr/bin/python3 - "$web" "$work/all.zip" "$runs" <<'PYTHON'
import sys, time
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
page, archive, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1400,900", "--disable-dev-shm-usage"):
    options.add_argument(argument)
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
times = []
try:
    for run in range(runs + 1):
        driver.get("file://" + page + "/index.html")
        while driver.execute_script("return document.body.dataset.ready") != "true":
            time.sleep(0.05)
        driver.find_element(By.ID, "file-input").send_keys(archive)
        while not driver.execute_script("return document.body.dataset.openingMs"):
            time.sleep(0.05)
        status = driver.find_element(By.ID, "status").text
        if not status.startswith("640000 patches in 10000 libraries"):
            sys.exit("the page said: " + status)
        if run > 0:
            times.append(float(driver.execute_script("return document.body.dataset.openingMs")) / 1000)
    # With every row held: a keystroke in the filter, and a sort by name, each
    # timed in the page from the event to the table made again (its handlers run
    # at once, so the time to the event's end is the time to the new rows).
    reactions = driver.execute_script("""
        const filter = document.getElementById("filter");
        let start = performance.now();
        filter.value = "a"; filter.dispatchEvent(new Event("input"));
        const keystroke = performance.now() - start;
        filter.value = ""; filter.dispatchEvent(new Event("input"));
        const title = document.getElementById("sort-2");
        start = performance.now();
        title.click();
        const sort = performance.now() - start;
        return [keystroke, sort];""")
finally:
    driver.quit()
print("%.3f %.1f %.1f" % (sorted(times)[(len(times) - 1) // 2], reactions[0], reactions[1]))
PYTHON
)
read -r page_time keystroke_ms sort_ms <<< "$result"
size=$(du -sb "$web" | cut -f1)
echo
echo "Speed (median of $runs runs after one warm-up):"
printf '  sonafex-list catalog of the zip        %6.3f s\n' "$catalog_time"
printf '  the page: Open files to status line    %6.3f s   (%sx of the catalog, goal at most 3x)\n' "$page_time" \
  "$(ratio "$page_time" "$catalog_time")"
printf '  a keystroke in the filter to new rows  %6.1f ms\n' "$keystroke_ms"
printf '  a sort by name to new rows             %6.1f ms\n' "$sort_ms"
printf '  the page'"'"'s folder                      %8d bytes (goal at most 3 MB: 3145728)\n' "$size"
