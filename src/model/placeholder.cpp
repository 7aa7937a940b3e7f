namespace tarvex::model {}
