"""The shop's guns: the three rows, each gun's id, price, weapon model and upgrade tracks.

Read by the shop generator (the shop screen, the weapon models) and by the battle scene
generator (the loadout's gun table and the upgrade panels that load each gun's stored state).
"""

# The nine weapon models the player can carry, in the order of their type values 0..8.
MODELS = ["pistol_1", "pistol_2", "pistol_3", "shotgun_1", "shotgun_2", "shotgun_3", "rifle_1", "rifle_2", "rifle_3"]

# Per model: the look and the handling the model's template carries. fire: seconds between
# shots; mag: rounds per magazine (the armor track's start); pellets per shot; spread in degrees.
MODEL_STATS = {
    "pistol_1": {"fire": 0.3, "mag": 12, "pellets": 1, "spread": 0.8, "reload": 1.2, "sound": "pistol"},
    "pistol_2": {"fire": 0.45, "mag": 6, "pellets": 1, "spread": 0.4, "reload": 1.5, "sound": "pistol"},
    "pistol_3": {"fire": 0.08, "mag": 25, "pellets": 1, "spread": 1.6, "reload": 1.4, "sound": "pistol"},
    "shotgun_1": {"fire": 0.85, "mag": 6, "pellets": 6, "spread": 4, "reload": 2, "sound": "shotgun"},
    "shotgun_2": {"fire": 0.75, "mag": 8, "pellets": 7, "spread": 3.5, "reload": 2, "sound": "shotgun"},
    "shotgun_3": {"fire": 0.5, "mag": 10, "pellets": 8, "spread": 3.5, "reload": 2.2, "sound": "shotgun"},
    "rifle_1": {"fire": 0.12, "mag": 30, "pellets": 1, "spread": 0.6, "reload": 1.6, "sound": "rifle"},
    "rifle_2": {"fire": 0.1, "mag": 35, "pellets": 1, "spread": 0.5, "reload": 1.6, "sound": "rifle"},
    "rifle_3": {"fire": 0.16, "mag": 20, "pellets": 1, "spread": 0.3, "reload": 1.8, "sound": "rifle"},
}

# The rows in shop order; entries in row order. price 0: free (owned from the start).
# name: the gun's upgrade name (the store key of its stats and its ammunition type's name).
# dame_max / fire_steps / armor_max shape the gun's upgrade tracks.
ROWS = [
    ("MainGun", "Main guns", [
        {"id": 1, "title": "Carbine", "model": "rifle_1", "name": "rifle_1", "price": 0, "dame_max": 6},
        {"id": 3, "title": "Assault Rifle", "model": "rifle_2", "name": "rifle_2", "price": 1500, "dame_max": 8},
        {"id": 2, "title": "Battle Rifle", "model": "rifle_3", "name": "rifle_3", "price": 4000, "dame_max": 10},
        {"id": 9, "title": "Machine Pistol", "model": "pistol_3", "name": "pistol_3", "price": 8000, "dame_max": 12},
    ]),
    ("SecondGun", "Shotguns", [
        {"id": 4, "title": "Pump Shotgun", "model": "shotgun_2", "name": "shotgun_2", "price": 1200, "dame_max": 6},
        {"id": 7, "title": "Riot Shotgun", "model": "shotgun_3", "name": "shotgun_3", "price": 3000, "dame_max": 8},
        {"id": 6, "title": "Combat Shotgun", "model": "shotgun_3", "name": "shotgun_4", "price": 6000, "dame_max": 12},
        {"id": 10, "title": "Sawn-off", "model": "shotgun_1", "name": "shotgun_1", "price": 0, "dame_max": 5},
    ]),
    ("ThirdGun", "Pistols", [
        {"id": 8, "title": "Service Pistol", "model": "pistol_1", "name": "pistol_1", "price": 0, "dame_max": 6},
        {"id": 5, "title": "Magnum", "model": "pistol_2", "name": "pistol_2", "price": 900, "dame_max": 10},
    ]),
]

FIRE_STEPS = 5        # fire-rate steps from the model's interval down to 60 % of it
FASTEST = 0.6
ARMOR_STEPS = 5       # magazine steps up to twice the model's magazine

HEALTH_BOX_PRICE = 500
SUPPORT_PRICE = 20000
# The level upgrades of the menu: store key, title, step per upgrade (ItemData's steps).
LEVELS = [("DamePistol", "Pistol damage", "m_increaseNumberPistol", 5),
          ("DameRifle", "Rifle damage", "m_increaseNumberRifle", 5),
          ("DameShotgun", "Shotgun damage", "m_increaseNumberShotgun", 5),
          ("MaxHealth", "Max health", "m_increaseNumberHealth", 10)]


def guns():
    """Every gun with its row key, in shop order."""
    return [dict(g, row=key) for key, _, entries in ROWS for g in entries]


def upgrade_fields(gun):
    """The upgrade panel's settings for a gun (without its widgets)."""
    stats = MODEL_STATS[gun["model"]]
    fire = stats["fire"]
    fastest = round(fire * FASTEST, 4)
    mag = stats["mag"]
    return {"m_fireRate": fire, "m_min_fireRate": fire, "m_max_fireRate": fastest,
            "m_fireRateAdd": round((fire - fastest) / FIRE_STEPS, 4),
            "m_dame": 1, "m_min_dame": 1, "m_max_dame": gun["dame_max"], "m_dameAdd": 1,
            "m_armor": mag, "m_min_armor": mag, "m_max_armor": mag * 2,
            "m_armorAdd": max(1, mag // ARMOR_STEPS),
            "m_ammoType": gun["name"], "m_NameGun": gun["name"], "keyId": gun["id"]}


def gun_models():
    """The loadout's gun table: gun id, weapon model type value, upgrade name."""
    return [{"m_id": g["id"], "m_type": MODELS.index(g["model"]), "m_NameGun": g["name"]} for g in guns()]


def profile_steps():
    """ItemData's per-scene level-upgrade steps."""
    return {field: step for _, _, field, step in LEVELS}


def format_price(coins):
    """"1.500$": "." between thousands, a trailing "$"."""
    return "{:,}".format(coins).replace(",", ".") + "$"
