#!/bin/sh
# Re-takes the pictures of docs/screens/: runs the end-to-end journeys at 100 % and at 200 %
# (QT_SCALE_FACTOR=2), then copies the screens listed below, scaled down to 640 pixels across the frame,
# into docs/screens/<screen>.png and docs/screens/<screen>@2x.png; optipng squeezes them when installed.
# Usage: scripts/screens.sh [build folder]   (default: build; the tree is built there already)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
out=$root/docs/screens
jobs=${SCREENS_JOBS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# screen name, then journey folder and picture name (the NN- number left out)
list='
licence                first_start licence
main_window            first_start home
catalogue              first_start catalogue
device_contents        device_contents device_contents
install_wizard         advanced_install install_wizard
advanced_install       advanced_install expanded
advanced_version       advanced_install version_chosen
backup_question        advanced_install backup_question
install_progress       advanced_install progress
install_result         advanced_install result
post_update_steps      install_software post_update_steps
device_lost            install_removal device_lost
device_lost_details    install_removal device_lost_details
removal_wizard         install_update wizard_remove
transfer               transfer map_chosen
transfer_filter        transfer filter_by_type
transfer_done          transfer transfer_done
update_disc            update_disc disc_offered
backup_page            backup_restore backup_listed
backup_wizard          backup_restore wizard_named
restore_question       backup_restore restore_question
settings               settings settings_general
settings_german        settings settings_german
settings_advanced      settings settings_advanced_german
settings_folder        settings settings_folder
language_menu          settings language_menu
folder_moved           settings folder_moved
quit_question          close_questions quit_question
vehicle_number         vehicle_number confirm
vehicle_refused        vehicle_number refused
expired_content        readme_second_start expired
import_popup           drop_import import_popup
import_done            drop_import import_done
about                  typed_commands about
version                typed_commands version
error_report           typed_commands error_report
status_history         typed_commands history
issue_report           shop_contact issue_report
home_offline           offline home_offline
log_upload             log_upload question
write_protected        write_protected write_protected
incompatible_device    incompatible_device incompatible
grid_columns           grid_columns widened_and_sorted
'

take() { # scale folder
    rm -rf "$build/screenshots/e2e"
    # A failed journey still leaves its pictures; the run goes on to copy what was taken.
    QT_SCALE_FACTOR=$1 ctest --test-dir "$build" -L e2e -j "$jobs" --output-on-failure || true
    mkdir -p "$2"
    cp -r "$build/screenshots/e2e/." "$2/"
}

take 1 "$work/1x"
take 2 "$work/2x"

mkdir -p "$out"
echo "$list" | while read -r screen journey picture; do
    [ -n "$screen" ] || continue
    for scale in 1x 2x; do
        found=$(ls "$work/$scale/$journey/"[0-9][0-9]-"$picture".png 2>/dev/null | head -n 1 || true)
        if [ -z "$found" ]; then
            echo "screens: no picture $journey/$picture at $scale" >&2
            continue
        fi
        suffix=; factor=2
        [ "$scale" = 2x ] && suffix=@2x && factor=4
        python3 "$root/scripts/png_shrink.py" "$found" "$out/$screen$suffix.png" "$factor"
    done
done

if command -v optipng >/dev/null 2>&1; then
    optipng -quiet -o2 "$out"/*.png
fi
echo "screens: pictures in $out"
