# Debian libraries the engine links to. Packages come from scripts/debian-packages.txt.
